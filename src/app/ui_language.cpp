#include "app/ui_language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace mirelo {

namespace {

// The window's translations, built into the program by the build.
const char *const TranslationsResource = ":/i18n";

// The first of the user's languages that is English or Chinese.
const QString *firstKnown(const QStringList &uiLanguages)
{
    for (const QString &name : uiLanguages) {
        const QLocale::Language language = QLocale(name).language();
        if (language == QLocale::English || language == QLocale::Chinese)
            return &name;
    }
    return nullptr;
}

} // namespace

UiLanguage chooseUiLanguage(const QStringList &uiLanguages)
{
    const QString *known = firstKnown(uiLanguages);
    return known && QLocale(*known).language() == QLocale::English ? UiLanguage::English : UiLanguage::Chinese;
}

QLocale qtTranslationLocale(UiLanguage language, const QStringList &uiLanguages)
{
    const QLocale::Language wanted = language == UiLanguage::English ? QLocale::English : QLocale::Chinese;
    for (const QString &name : uiLanguages) {
        const QLocale locale(name);
        if (locale.language() == wanted)
            return locale;
    }
    return language == UiLanguage::English ? QLocale(QLocale::English, QLocale::UnitedStates)
                                           : QLocale(QLocale::Chinese, QLocale::China);
}

bool installTranslators(QObject &owner, UiLanguage language, const QStringList &uiLanguages)
{
    // Qt's own and the window's texts never share a context, so the order of
    // the two translators does not matter.
    auto *qt = new QTranslator(&owner);
    if (qt->load(qtTranslationLocale(language, uiLanguages), QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt);
    else
        delete qt;

    if (language == UiLanguage::Chinese)
        return true;
    auto *own = new QTranslator(&owner);
    if (!own->load(QStringLiteral("mirelo_en"), QString::fromLatin1(TranslationsResource))) {
        delete own;
        return false;
    }
    QCoreApplication::installTranslator(own);
    return true;
}

} // namespace mirelo
