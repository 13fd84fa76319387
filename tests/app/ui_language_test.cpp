// Which language the window takes from the user's UI languages, which of
// Qt's translations go with it, and that installing them changes what the
// window's and Qt's texts become.

#include "app/ui_language.h"

#include <QCoreApplication>
#include <QObject>
#include <gtest/gtest.h>
#include <ostream>

namespace mirelo {

// Printed by name in failure messages.
void PrintTo(UiLanguage language, std::ostream *out)
{
    *out << (language == UiLanguage::English ? "English" : "Chinese");
}

namespace {

// One user's language list with both results drawn from it: the window's language and the locale
// for Qt's own translations.
struct Case
{
    const char *name;
    QStringList uiLanguages; // as QLocale::uiLanguages() gives them
    UiLanguage language;
    const char *qtLocale; // QLocale::name() of Qt's translations
};

TEST(UiLanguage, TheFirstOfEnglishOrChineseInTheUsersListWins)
{
    // A list with neither language, such as German only, falls back to Chinese with zh_CN.
    // Otherwise the first match decides, wherever it stands: "fr", "zh-TW", "en" gives Chinese and
    // keeps the region, zh_TW. A bare "en" has no region and comes out as en_US, QLocale's default
    // for English.
    const Case cases[] = {
        {"no list", {}, UiLanguage::Chinese, "zh_CN"},
        {"the C locale", {"C"}, UiLanguage::Chinese, "zh_CN"},
        {"English (US)", {"en-US", "en-Latn-US", "en"}, UiLanguage::English, "en_US"},
        {"English (GB)", {"en-GB", "en-Latn-GB"}, UiLanguage::English, "en_GB"},
        {"Chinese (China)", {"zh-CN", "zh-Hans-CN", "zh"}, UiLanguage::Chinese, "zh_CN"},
        {"Chinese (Taiwan)", {"zh-TW", "zh-Hant-TW"}, UiLanguage::Chinese, "zh_TW"},
        {"German only", {"de-DE", "de"}, UiLanguage::Chinese, "zh_CN"},
        {"German, then English", {"de", "de-DE", "en", "en-US"}, UiLanguage::English, "en_US"},
        {"French, then Chinese, then English", {"fr", "zh-TW", "en"}, UiLanguage::Chinese, "zh_TW"},
        {"English before Chinese", {"en", "zh-CN"}, UiLanguage::English, "en_US"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(chooseUiLanguage(c.uiLanguages), c.language);
        // The chosen language is passed along with the list, since the language alone could not
        // tell en_GB from en_US.
        EXPECT_EQ(qtTranslationLocale(c.language, c.uiLanguages).name(), QString::fromLatin1(c.qtLocale));
    }
}

TEST(UiLanguage, InstalledTranslatorsTranslateTheWindowAndQtAndLeaveWithTheirOwner)
{
    const struct
    {
        UiLanguage language;
        QStringList uiLanguages;
        QString window; // MainWindow's "下一页"
        QString qtOk;   // Qt's dialogue button
    } cases[] = {
        {UiLanguage::English, {"en-US"}, QStringLiteral("Next"), QStringLiteral("OK")},
        {UiLanguage::Chinese, {"zh-CN"}, QStringLiteral("下一页"), QStringLiteral("确定")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.window.toStdString());
        {
            // The inner block sets the lifetime of the translators: they are in force until owner
            // is destroyed at its closing brace.
            QObject owner;
            ASSERT_TRUE(installTranslators(owner, c.language, c.uiLanguages));
            EXPECT_EQ(QCoreApplication::translate("mirelo::MainWindow", "下一页"), c.window);
            EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "OK"), c.qtOk);
        }
        // Without a translator, translate() returns its source text. The window's source texts are
        // Chinese, so in the Chinese case this line reads the same before and after, and only Qt's
        // "OK" shows that the translators have gone. That also keeps one case from affecting the
        // next.
        EXPECT_EQ(QCoreApplication::translate("mirelo::MainWindow", "下一页"), QStringLiteral("下一页"));
        EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "OK"), QStringLiteral("OK"));
    }
}

} // namespace

} // namespace mirelo
