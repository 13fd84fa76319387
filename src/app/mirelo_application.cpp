#include "app/mirelo_application.h"

#include "app/message_boxes.h"
#include "app/mirelo_style.h"
#include "app/ui_language.h"
#include "cmdline/program_version.h"

#include <QFont>
#include <QLocale>

namespace mirelo {

namespace {

// The light palette the skin is drawn for, with every role marked as set: a
// role that is not set is filled from the platform theme's palette, also at
// every theme change. Built from colours, not from the style, whose standard
// palette follows the desktop's theme too.
QPalette lightPalette()
{
    const QPalette light(QColor(239, 239, 239)); // light grey buttons and windows, white ground, black text
    QPalette fixed;
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            const auto colorRole = static_cast<QPalette::ColorRole>(role);
            fixed.setBrush(group, colorRole, light.brush(group, colorRole));
        }
        fixed.setColor(group, QPalette::Highlight, QColor(48, 140, 198));
        fixed.setColor(group, QPalette::HighlightedText, Qt::white);
    }
    return fixed;
}

} // namespace

MireloApplication::MireloApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    // The language first: every window is made after this, in its language.
    // LANGUAGE, LC_ALL, LC_MESSAGES and LANG reach Qt's UI languages.
    const QStringList uiLanguages = QLocale::system().uiLanguages();
    if (!installTranslators(*this, chooseUiLanguage(uiLanguages), uiLanguages))
        qWarning("mirelo: the English translation is missing; the window stays in Chinese");
    setStyle(new MireloStyle); // Fusion
    // The skin is light: a dark desktop palette (a dark GTK or KDE theme)
    // would otherwise turn the lists and the tree dark and the menu and typed
    // text white on the skin's white.
    setPalette(lightPalette());
    // The window font: Tahoma where it exists, else a face with the Chinese glyphs.
    QFont font;
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("DejaVu Sans")});
    font.setPixelSize(11);
    setFont(font);
    // The application title is the application's name, which desktops read
    // from the window class. It is not the display name: Qt would append a
    // display name to every window title, and each window has its own caption.
    setApplicationName(QString::fromLatin1(ApplicationTitle));
    setApplicationVersion(QString::fromLatin1(MireloVersion));
    // Wayland compositors match the window to the menu entry (and its icon)
    // by this name.
    setDesktopFileName(QStringLiteral(MIRELO_APP_ID));
    setStyleSheet(mireloStyleSheet());
}

QString mireloStyleSheet()
{
    // Warm orange accents on white and light grey, matching the skin pictures.
    return QStringLiteral(R"(
QMainWindow, #client { background: #f3f4f6; }
QMenuBar { background: #fbfbfb; border-bottom: 1px solid #e2e2e2; }
QMenuBar::item { padding: 3px 10px; background: transparent; }
QMenuBar::item:selected { background: #ffe7d6; color: #b33d00; }
QMenu { background: white; border: 1px solid #d8d8d8; padding: 3px; }
QMenu::item { padding: 5px 24px 5px 20px; }
QMenu::item:selected { background: #ff7a22; color: white; }
QMenu::separator { height: 1px; background: #e6e6e6; margin: 3px 6px; }
#pnl_left, #pnl_top, #pnl_bottom { background: white; border: 1px solid #dcdcdc; }
#pnl_load { background: white; }
#pnl_PageControls { background: white; }
#Label2 { color: #444; }
QLineEdit#E_Serch { border: 1px solid #ff8a3d; border-radius: 2px; padding: 0 4px; background: white;
                    selection-background-color: #ff7a22; }
QPushButton { border: 1px solid #d0d0d0; border-radius: 3px; background: qlineargradient(x1:0, y1:0, x2:0, y2:1,
              stop:0 #ffffff, stop:1 #eeeeee); color: #333; }
QPushButton:focus { border-color: #ff7a22; background: #fff3ea; }
QPushButton:hover { border-color: #ff8a3d; color: #c94a00; }
QPushButton:pressed { background: #ffe7d6; }
QPushButton:disabled, QComboBox:disabled { color: #aaa; border-color: #e2e2e2; }
QComboBox { border: 1px solid #d0d0d0; border-radius: 3px; padding: 0 6px; background: white; color: #333; }
QComboBox:focus { border-color: #ff7a22; background: #fff3ea; }
QComboBox:hover { border-color: #ff8a3d; }
QComboBox QAbstractItemView { selection-background-color: #ff7a22; selection-color: white; }
QToolTip { background: #fffbe6; color: #333; border: 1px solid #e0c080; }
QScrollBar:vertical { width: 14px; background: #f4f4f4; margin: 0; }
QScrollBar::handle:vertical { background: #d6d6d6; min-height: 30px; border-radius: 4px; margin: 2px; }
QScrollBar::handle:vertical:hover { background: #ffb380; }
QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }
)");
}

} // namespace mirelo
