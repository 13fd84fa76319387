// The skin pictures the window reads after its first paint: that paint is
// already the window as it looks with the whole skin read, a hover picture
// that came late shows under the mouse, and one the skin lacks still shows
// nothing once the reading is over.

#include "window_fixture.h"

#include "app/after_first_paint.h"
#include "app/picture_button.h"
#include "skin/skin_archive.h"

#include <QApplication>
#include <QLabel>
#include <QMovie>
#include <QScreen>
#include <QTest>
#include <zip.h>

namespace mirelo {

namespace {

// The frame the offscreen platform holds for the window: what was painted,
// not a new rendering.
QImage paintedFrame(QWidget &window)
{
    return window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

// What the window shows now over a control's place (rendered anew).
QImage shownOver(QWidget &window, QWidget *control, QSize size = QSize())
{
    const QRect place(control->mapTo(&window, QPoint(0, 0)), size.isValid() ? size : control->size());
    return window.grab(place).toImage().convertToFormat(QImage::Format_RGB32);
}

QString removeEntries(const QString &archive, const QStringList &entries)
{
    int error = 0;
    zip_t *zip = zip_open(QFile::encodeName(archive).constData(), 0, &error);
    if (!zip)
        return QStringLiteral("cannot open %1 (%2)").arg(archive).arg(error);
    for (const QString &entry : entries) {
        const zip_int64_t index = zip_name_locate(zip, entry.toUtf8().constData(), 0);
        if (index < 0 || zip_delete(zip, zip_uint64_t(index)) != 0) {
            zip_discard(zip);
            return QStringLiteral("no entry %1").arg(entry);
        }
    }
    return zip_close(zip) == 0 ? QString() : QStringLiteral("cannot write %1").arg(archive);
}

class LateSkinTest : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // A steady text cursor, so that two grabs of the same window agree.
        m_flashTime = QApplication::cursorFlashTime();
        QApplication::setCursorFlashTime(0);
        QCursor::setPos(QPoint(-5000, -5000)); // the pointer over no window
    }
    void TearDown() override
    {
        WindowTest::TearDown();
        QApplication::setCursorFlashTime(m_flashTime);
    }

    // A window over a fresh application folder whose skin lacks the entries,
    // made and shown here (not yet waited for).
    MainWindow &makeWindowWithout(const QStringList &missing)
    {
        endClient();
        appDir = std::make_unique<testsupport::AppDir>(true, QStringList{QStringLiteral("--gateway"),
                                                                         gateway->gatewayUrl()});
        EXPECT_TRUE(appDir->isValid());
        EXPECT_EQ(removeEntries(appDir->file(QStringLiteral("data/skin.isn")), missing), QString());
        parts = std::make_unique<ClientParts>(AppLayout::portable(appDir->path()));
        MainWindowOptions options;
        options.useTray = false;
        window = std::make_unique<MainWindow>(*parts, options);
        return *window;
    }

    void showAndWaitForTheSkin(MainWindow &w)
    {
        ASSERT_TRUE(w.isComplete()) << w.creationError().toStdString();
        w.show();
        control<QTimer>(w, "trm_load")->stop(); // no start-up load: the window as it first shows
        ASSERT_TRUE(QTest::qWaitFor([&w] { return w.isSkinComplete(); }, 20000));
    }

    // A picture of the window's own skin, read as the window reads it.
    QImage skinPicture(const QString &entry) const
    {
        QImage picture;
        SkinArchive(appDir->file(QStringLiteral("data/skin.isn"))).readPictureEntry(entry, picture);
        return picture.convertToFormat(QImage::Format_RGB32);
    }

    int m_flashTime = 0;
};

} // namespace

TEST_F(LateSkinTest, TheFirstPaintIsTheWindowAsTheWholeSkinShowsIt)
{
    MainWindow &w = makeWindowWithout({});
    QImage firstFrame;
    bool lateYet = true;
    QMovie *loading = nullptr;
    runAfterFirstPaint(w, &w, [&] {
        firstFrame = paintedFrame(w);
        // Painted before any later picture came: else this compares nothing.
        lateYet = !control<PictureButton>(w, "xb_Nv")->hoverPicture().isNull() || w.isSkinComplete();
        // The loading animation runs from here on: it stays at its first
        // frame, which the first paint showed.
        loading = control<QLabel>(w, "img_load")->movie();
        if (loading)
            loading->setPaused(true);
    });
    showAndWaitForTheSkin(w);
    ASSERT_FALSE(firstFrame.isNull()) << "the first exposure was not seen";
    EXPECT_FALSE(lateYet);
    ASSERT_NE(loading, nullptr) << "the loading animation did not start after the first paint";
    EXPECT_EQ(loading->currentFrameNumber(), 0);
    // The first frame holds every shown button's picture from the skin.
    int buttonsSeen = 0;
    for (PictureButton *button : w.findChildren<PictureButton *>()) {
        if (!button->isVisibleTo(&w))
            continue;
        const QImage normal = button->normalPicture().convertToFormat(QImage::Format_RGB32);
        const QRect place(button->mapTo(&w, QPoint(0, 0)), normal.size());
        EXPECT_EQ(firstFrame.copy(place), normal) << button->objectName().toStdString();
        ++buttonsSeen;
    }
    EXPECT_GE(buttonsSeen, 12);
    for (PictureButton *button : w.findChildren<PictureButton *>()) {
        EXPECT_FALSE(button->hoverPicture().isNull()) << button->objectName().toStdString();
        EXPECT_FALSE(button->pressedPicture().isNull()) << button->objectName().toStdString();
    }

    // The window painted anew with every picture of the skin in place.
    w.repaint();
    const QImage complete = paintedFrame(w);
    ASSERT_EQ(complete.size(), firstFrame.size());
    int differing = 0;
    for (int y = 0; y < complete.height(); ++y)
        for (int x = 0; x < complete.width(); ++x)
            differing += complete.pixel(x, y) != firstFrame.pixel(x, y);
    EXPECT_EQ(differing, 0) << "pixels of the first paint that differ from the complete window";
}

TEST_F(LateSkinTest, AHoverPictureThatCameLateShowsUnderTheMouse)
{
    MainWindow &w = makeWindowWithout({});
    showAndWaitForTheSkin(w);
    PictureButton *button = control<PictureButton>(w, "xb_Nv");
    const QImage normal = skinPicture(QStringLiteral("xb_vz_1.bmp"));
    const QImage hover = skinPicture(QStringLiteral("xb_vz_2.bmp"));
    ASSERT_FALSE(hover.isNull());
    ASSERT_NE(normal, hover); // else the hover would not show

    EXPECT_EQ(shownOver(w, button, normal.size()), normal);
    QTest::mouseMove(button, button->rect().center());
    EXPECT_EQ(shownOver(w, button, hover.size()), hover);
    QTest::mouseMove(&w, QPoint(5, w.height() - 5));
    EXPECT_EQ(shownOver(w, button, normal.size()), normal);
}

TEST_F(LateSkinTest, AHoverPictureTheSkinLacksShowsNothingOnceTheReadingIsOver)
{
    MainWindow &w = makeWindowWithout({QStringLiteral("xb_vz_2.bmp")});
    showAndWaitForTheSkin(w);
    PictureButton *button = control<PictureButton>(w, "xb_Nv");
    // What lies under the button where it paints nothing (set-up: the button
    // hidden for one grab).
    button->hide();
    const QImage under = shownOver(w, button);
    button->show();
    const QImage normal = shownOver(w, button);
    ASSERT_NE(normal, under);

    QTest::mouseMove(button, button->rect().center());
    EXPECT_EQ(shownOver(w, button), under) << "the hovered button shows a picture";
    // The other states are the skin's as before.
    QTest::mousePress(button, Qt::LeftButton, {}, button->rect().center());
    const QImage pressed = skinPicture(QStringLiteral("xb_vz_3.bmp"));
    EXPECT_EQ(shownOver(w, button, pressed.size()), pressed);
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(-5, -5)); // released away: no click
    QTest::mouseMove(&w, QPoint(5, w.height() - 5));
    EXPECT_EQ(shownOver(w, button), normal);
}

TEST_F(LateSkinTest, OnlyTheSettingsEntryEndsTheCreationWhenTheSkinLacksIt)
{
    // The settings are read before the window shows, as ever; a missing
    // picture, read before or after the first paint, leaves its place empty.
    struct Case
    {
        const char *missing;
        bool complete;
    };
    const Case cases[] = {{"config.ini", false}, {"xb_vz_1.bmp", true}, {"xb_vz_2.bmp", true}, {"2_1.bmp", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.missing);
        MainWindow &w = makeWindowWithout({QString::fromLatin1(c.missing)});
        EXPECT_EQ(w.isComplete(), c.complete) << w.creationError().toStdString();
        if (!c.complete) {
            EXPECT_FALSE(w.creationError().isEmpty());
            EXPECT_EQ(w.findChild<ItemListView *>(QStringLiteral("itemTree")), nullptr);
            continue;
        }
        showAndWaitForTheSkin(w);
        EXPECT_EQ(control<PictureButton>(w, "xb_Nv")->normalPicture().isNull(), QByteArray(c.missing) == "xb_vz_1.bmp");
        endClient();
    }
}

} // namespace mirelo
