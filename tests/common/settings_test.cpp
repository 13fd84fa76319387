// Creation and release of AppServices: working folders, local and packaged
// settings, credit icons and the cached item pictures.

#include "client/signing.h"
#include "common/app_services.h"
#include "common/default_settings.h"
#include "common/working_folders.h"
#include "common_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <gtest/gtest.h>

namespace mirelo {

using namespace commontest;

namespace {

// The folder must end with a slash, since ".hidden" is appended directly. Skipping empty parts
// keeps the final newline from counting as a name.
QStringList hiddenNames(const QString &folder)
{
    const QString text = QString::fromUtf8(readFileBytes(folder + QStringLiteral(".hidden")));
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// One text for the deltmp key and whether the cache should outlive the services.
struct DeltmpCase
{
    const char *value; // nullptr: the key is absent
    bool keep;
};

class DeltmpTest : public ::testing::TestWithParam<DeltmpCase>
{
};

} // namespace

// Each case goes through a whole life: the settings are written first, creation reads them, and
// release then acts on the folder and the file. The disk can therefore be judged only after the
// reset.
TEST_P(DeltmpTest, ReadsTheOptionAndKeepsOrClearsTheCacheAtRelease)
{
    const DeltmpCase c = GetParam();
    TestApp app;
    app.writeSkin(standardSettings());
    // A null value writes the bare section, so the key is absent, while "" writes "deltmp=" with
    // nothing after it. The two are separate cases.
    ASSERT_TRUE(writeFileBytes(app.file("config.ini"),
                          c.value ? QByteArray("[config]\ndeltmp=") + c.value + "\n" : QByteArray("[config]\n")));
    QDir().mkpath(app.file("temp"));
    ASSERT_TRUE(writeFileBytes(app.file("temp/1.jpg"), "x"));
    // A plain directory listing on Unix leaves out dot files. If the clearing missed this one, the
    // folder would not be empty and could not be removed.
    ASSERT_TRUE(writeFileBytes(app.file("temp/.part"), "x"));

    auto services = app.make();
    EXPECT_EQ(services->settings().keepCache(), c.keep);
    // Releasing the services is what writes the option back and clears the cache, so every check
    // below depends on this reset.
    services.reset();

    EXPECT_EQ(QFileInfo::exists(app.file("temp/1.jpg")), c.keep);
    EXPECT_EQ(QFileInfo::exists(app.file("temp")), c.keep);
    // The option comes back normalised: "5" and "-2" are both written as deltmp=1, and "abc" or an
    // absent key as deltmp=0.
    const QByteArray written = readFileBytes(app.file("config.ini"));
    EXPECT_TRUE(written.contains(c.keep ? "deltmp=1" : "deltmp=0")) << written.constData();
}

// A nonzero integer keeps the cache, also a negative one. Zero, an empty value, an absent key and
// texts that are no number clear it, and "true" belongs to those texts.
INSTANTIATE_TEST_SUITE_P(Values, DeltmpTest,
                         ::testing::Values(DeltmpCase{"1", true}, DeltmpCase{"5", true}, DeltmpCase{"-2", true},
                                           DeltmpCase{"0", false}, DeltmpCase{"true", false},
                                           DeltmpCase{"abc", false}, DeltmpCase{"", false},
                                           DeltmpCase{nullptr, false}));

TEST(WorkingFiles, FirstStartMakesTheLocalFileAndHidesItOnce)
{
    TestApp app;
    app.writeSkin(standardSettings());
    {
        auto services = app.make();
        // The fresh file holds the word "true", which does not read as a number. That is why
        // keepCache() is false on the next line and the folder goes at release.
        EXPECT_EQ(readFileBytes(app.file("config.ini")), QByteArray("[config]\ndeltmp=true\n"));
        EXPECT_FALSE(services->settings().keepCache());
        EXPECT_TRUE(QFileInfo(app.file("temp")).isDir());
        // The path ends with a slash, so a file name can be appended to it as it is.
        EXPECT_EQ(services->pictureCache().path(), app.file("temp/"));
        EXPECT_EQ(services->appPath(), app.path());
        const QStringList hidden = hiddenNames(app.path());
        EXPECT_EQ(hidden.count("config.ini"), 1);
        EXPECT_EQ(hidden.count("temp"), 1);
    }
    // At exit the option is written as a number and the cache folder goes.
    EXPECT_TRUE(readFileBytes(app.file("config.ini")).contains("deltmp=0"));
    EXPECT_FALSE(QFileInfo::exists(app.file("temp")));

    // A second run lists nothing twice.
    app.make().reset();
    // The cache folder was removed at the first release and made again by the second creation,
    // while its name stayed in the list. A creation that appended without looking would give a
    // count of 2.
    const QStringList hidden = hiddenNames(app.path());
    EXPECT_EQ(hidden.count("config.ini"), 1);
    EXPECT_EQ(hidden.count("temp"), 1);
}

// Release updates config.ini only where it still exists, but the option held in memory goes on
// deciding what happens to the cache.
TEST(WorkingFiles, ALocalFileDeletedWhileRunningIsNotMadeAgain)
{
    TestApp app;
    app.writeSkin(standardSettings());
    auto services = app.make();
    ASSERT_TRUE(QFile::remove(app.file("config.ini")));
    // Without a file to read from, only this value in memory can explain why 5.jpg is still there
    // after the release.
    services->settings().setKeepCache(true);
    ASSERT_TRUE(writeFileBytes(app.file("temp/5.jpg"), "x"));
    services.reset();
    EXPECT_FALSE(QFileInfo::exists(app.file("config.ini")));
    EXPECT_TRUE(QFileInfo::exists(app.file("temp/5.jpg")));
}

TEST(WorkingFiles, TheCommandLineModeTouchesNoWorkingFile)
{
    TestApp app;
    app.writeSkin(standardSettings());
    {
        auto services = app.make(false);
        EXPECT_FALSE(services->managesWorkingFiles());
        EXPECT_FALSE(QFileInfo::exists(app.file("temp")));
        EXPECT_FALSE(QFileInfo::exists(app.file("config.ini")));
        // The cache path is set even though the folder was not made, so pictures already there
        // could still be found.
        EXPECT_EQ(services->pictureCache().path(), app.file("temp/"));
    }
    EXPECT_FALSE(QFileInfo::exists(app.file("config.ini")));

    // An existing cache survives a command-line run with the option off.
    QDir().mkpath(app.file("temp"));
    ASSERT_TRUE(writeFileBytes(app.file("temp/9.jpg"), "x"));
    // With deltmp=0 a normal run would delete the folder at release. The file survives here
    // because of the mode and not because of the option.
    ASSERT_TRUE(writeFileBytes(app.file("config.ini"), "[config]\ndeltmp=0\n"));
    app.make(false).reset();
    EXPECT_TRUE(QFileInfo::exists(app.file("temp/9.jpg")));
    // Comparing the whole content shows that release did not write the file again, not even with
    // the same option.
    EXPECT_EQ(readFileBytes(app.file("config.ini")), QByteArray("[config]\ndeltmp=0\n"));
}

TEST(WorkingFiles, ALocalFileThatCannotBeWrittenEndsTheCreation)
{
    TestApp app;
    app.writeSkin(standardSettings());
    // Taken before the creation, so the comparison at the end would show a connection that the
    // failed one left behind.
    const QStringList connectionsBefore = QSqlDatabase::connectionNames();
    // This has to come before the write protection, because no new file can be made in the folder
    // afterwards.
    ASSERT_TRUE(app.createFavourites());
    WriteProtect guard(app.path());
    // Permissions do not bind every account, root on Unix for example. Where the protection has no
    // effect, creation would succeed and the test would prove nothing.
    if (!guard.active())
        GTEST_SKIP() << "the folder cannot be write-protected here";
    EXPECT_THROW(app.make(), Exception);
    EXPECT_FALSE(QFileInfo::exists(app.file("config.ini")));
    // The favourites connection of the failed creation is gone again.
    EXPECT_EQ(QSqlDatabase::connectionNames(), connectionsBefore);
}

TEST(WorkingFiles, MarkHiddenListsExistingNamesOnce)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    // A name that does not exist is not listed, and no list file is made for it.
    markHidden(folder + "missing.txt");
    EXPECT_FALSE(QFileInfo::exists(folder + ".hidden"));

    // Simply appending to this content would give "othera.txt", so markHidden has to end the old
    // line first.
    ASSERT_TRUE(writeFileBytes(folder + ".hidden", "other")); // no final newline
    ASSERT_TRUE(writeFileBytes(folder + "a.txt", "x"));
    QDir().mkpath(folder + "sub");
    markHidden(folder + "a.txt");
    markHidden(folder + "a.txt");
    // The trailing slash is dropped before the name is listed: "sub/" becomes "sub".
    markHidden(folder + "sub/");
    EXPECT_EQ(readFileBytes(folder + ".hidden"), QByteArray("other\na.txt\nsub\n"));
}

TEST(WorkingFiles, ClearTempFolderRemovesFilesAndTheFolder)
{
    TestApp app;
    app.writeSkin(standardSettings());
    auto services = app.make();
    ASSERT_TRUE(writeFileBytes(app.file("temp/1.jpg"), "x"));
    ASSERT_TRUE(writeFileBytes(app.file("temp/.x"), "x"));
    // A folder that still has entries cannot be removed, so the clearing has to go down into
    // subfolders as well.
    QDir().mkpath(app.file("temp/sub"));
    ASSERT_TRUE(writeFileBytes(app.file("temp/sub/2.jpg"), "x"));
    services->pictureCache().clear();
    EXPECT_FALSE(QFileInfo::exists(app.file("temp")));
    services->pictureCache().clear(); // a missing folder is no error
    EXPECT_FALSE(QFileInfo::exists(app.file("temp")));

    QDir().mkpath(app.file("tree/a/b"));
    ASSERT_TRUE(writeFileBytes(app.file("tree/a/b/c.txt"), "x"));
    // deleteFolder accepts the trailing slash and removes the nested levels a and b along with the
    // file at the bottom.
    EXPECT_TRUE(deleteFolder(app.file("tree/")));
    EXPECT_FALSE(QFileInfo::exists(app.file("tree")));
}

TEST(PackagedSettings, AReplacedCredentialIsDecryptedAtItsNextUseOnly)
{
    TestApp app;
    app.writeSkin(standardSettings());
    auto services = app.make();
    Settings &settings = services->settings();
    ASSERT_EQ(settings.appKey(), QString("12345678"));

    // The setter stores the text without decrypting it, otherwise it would throw here, outside the
    // EXPECT_THROW. The error belongs to the next call of appKey().
    settings.setProtectedCredential(Settings::Credential::AppKey, "not a protected value");
    EXPECT_THROW(settings.appKey(), Exception);
    EXPECT_EQ(settings.appSecret(), QByteArray("secretsecret")); // the others stay
    // protectText makes the form that nickName() decrypts, so the plain text has to come back
    // unchanged.
    settings.setProtectedCredential(Settings::Credential::NickName, protectText(QStringLiteral("other nick")));
    EXPECT_EQ(settings.nickName(), QString("other nick"));
}

TEST(PackagedSettings, ReadsEveryKeyAndDecryptsTheLinks)
{
    TestApp app;
    auto settings = standardSettings();
    // Changes to the map must come before writeSkin, because creation reads the settings from the
    // skin written there.
    settings.insert("Gateway", "http://127.0.0.1:9/router/rest?");
    settings.insert("Game4399Url", "http://127.0.0.1/4399");
    settings.insert("HelpUrl", "");
    app.writeSkin(settings);
    auto services = app.make();

    // The credentials are those of the packaged settings, decrypted at their use.
    const Settings &read = services->settings();
    // The expected values are decrypted from the same protected texts that went into the skin, so
    // the test does not repeat the plain credentials.
    EXPECT_EQ(read.appKey().toUtf8(), read.decryptValue(settings.value("App_Key")));
    EXPECT_EQ(read.appSecret(), read.decryptValue(settings.value("App_Secret")));
    EXPECT_EQ(read.nickName(), QString("测试nick"));
    // The links are protected in the skin but the getters return plain text. Each address has a
    // different ending, so two getters that were swapped would fail.
    const QList<QPair<QString, QString>> links{
        {services->settings().womenswearUrl(), "http://127.0.0.1/nv"},   {services->settings().menswearUrl(), "http://127.0.0.1/nz"},
        {services->settings().crownShopsUrl(), "http://127.0.0.1/hg"},   {services->settings().mallUrl(), "http://127.0.0.1/sc"},
        {services->settings().gamesPageUrl(), "http://127.0.0.1/mz"},    {services->settings().helpPageUrl(), "http://127.0.0.1/fy"},
        {services->settings().similarItemsTemplate(), "http://127.0.0.1/xj"},
    };
    for (const auto &[got, expected] : links)
        EXPECT_EQ(got, expected);
    EXPECT_EQ(services->settings().caption(), QString("米热罗 Caption"));
    EXPECT_EQ(services->settings().keyword(), QString("女装"));
    EXPECT_FALSE(services->settings().showCashback());

    EXPECT_EQ(services->settings().gateway(), QString("http://127.0.0.1:9/router/rest?"));
    EXPECT_EQ(services->settings().game4399Url(), QString("http://127.0.0.1/4399"));
    EXPECT_EQ(services->settings().helpUrl(), QString(DefaultSettings::HelpUrl)); // empty keeps the default
    // This test gives no value for these two addresses, and they read as their defaults, just like
    // the empty HelpUrl.
    EXPECT_EQ(services->settings().game3366Url(), QString(DefaultSettings::Game3366Url));
    EXPECT_EQ(services->settings().game7k7kUrl(), QString(DefaultSettings::Game7k7kUrl));
}

TEST(PackagedSettings, AbsentPlainKeysReadEmpty)
{
    TestApp app;
    auto settings = standardSettings();
    // The keys are removed rather than emptied, so this covers a lookup that finds nothing. It
    // gives an empty text and creation still succeeds.
    settings.remove("KeyWord");
    settings.remove("Caption");
    app.writeSkin(settings);
    auto services = app.make();
    EXPECT_TRUE(services->settings().keyword().isEmpty());
    EXPECT_TRUE(services->settings().caption().isEmpty());
    // With no Gateway set by this test, the request builder falls back to the default address.
    EXPECT_EQ(services->requests().gatewayUrl(), QString(DefaultGatewayUrl));
}

TEST(PackagedSettings, FailuresEndTheCreationBeforeTheLocalFile)
{
    struct Case
    {
        const char *name;
        bool withEntry;
        const char *brokenKey; // a protected link that does not decode
    };
    const Case cases[] = {
        {"no config.ini entry", false, nullptr},
        {"an empty protected link", true, "FengYun"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own application folder, so the check for config.ini cannot be
        // affected by the case before.
        TestApp app;
        auto settings = standardSettings();
        if (c.brokenKey)
            settings.insert(c.brokenKey, "");
        app.writeSkin(settings, c.withEntry);
        // EXPECT_THROW could not look at the message, so the exception is caught by hand.
        // ADD_FAILURE is reached only when make() returns normally.
        try {
            app.make();
            ADD_FAILURE() << "creation succeeded";
        } catch (const Exception &error) {
            EXPECT_EQ(error.message(), QString("Invalid file format"));
        }
        // The packaged settings are read before the local file is made, so a failed creation
        // leaves no config.ini behind.
        EXPECT_FALSE(QFileInfo::exists(app.file("config.ini")));
    }
}

// A broken nick does not stop the creation, as a broken link does. It is decrypted only when a
// request address is built, and the error appears there.
TEST(PackagedSettings, ProtectedRequestSettingsFailOnlyWhenUsed)
{
    TestApp app;
    auto settings = standardSettings();
    settings.insert("NickName", "not a protected value");
    app.writeSkin(settings);
    auto services = app.make();
    EXPECT_THROW(services->requests().buildItemSearchUrl(QueryKeyword, "shoes", "0", 1), Exception);
}

TEST(CreditIcons, TwentyEntriesWithAMissingOneEmpty)
{
    TestApp app;
    // The icon of level 7 is left out of the skin to make a gap inside the range.
    app.writeSkin(standardSettings(), true, {7});
    auto services = app.make();
    // An assertion that ends the test, because the loop below reads 20 entries by index.
    ASSERT_EQ(services->pictureCache().creditIcons().size(), 20);
    for (int i = 0; i < 20; ++i) {
        const CreditIcon &icon = services->pictureCache().creditIcons().at(i);
        // Index i holds level i + 1. The missing icon keeps its entry, so the levels after it do
        // not move down.
        EXPECT_EQ(icon.level, i + 1);
        if (icon.level == 7)
            EXPECT_TRUE(icon.picture.isNull());
        else
            EXPECT_EQ(icon.picture.width(), icon.level) << "level " << icon.level;
    }
    EXPECT_EQ(services->pictureCache().findCreditIcon(12).width(), 12);
    // 0 and 21 lie just outside the levels 1 to 20 and -1 is negative, while 7 is a valid level
    // without a picture. All of them give a null picture and no error.
    for (int level : {0, 7, 21, -1})
        EXPECT_TRUE(services->pictureCache().findCreditIcon(level).isNull()) << level;
}

TEST(ItemPictures, CacheFileOrPlaceholder)
{
    TestApp app;
    app.writeSkin(standardSettings());
    auto services = app.make();
    // The widths tell the sources apart: 31 px is this cache file, 81 px the skin's placeholder
    // and 5 px the file outside the cache.
    ASSERT_TRUE(writeFileBytes(app.file("temp/100.jpg"), makeJpeg(31, 17)));
    ASSERT_TRUE(writeFileBytes(app.file("temp/200.jpg"), "<html>not a picture</html>"));
    ASSERT_TRUE(writeFileBytes(app.file("x.jpg"), makeJpeg(5, 5))); // reachable only by "../x"

    struct Case
    {
        const char *id;
        bool cached;
        int width;
    };
    const Case cases[] = {
        {"100", true, 31},   // the cache file
        {"300", false, 81},  // no file: the placeholder
        {"200", false, 81},  // unreadable file: the placeholder
        {"../x", false, 81}, // an id that is no safe file name has no cache file
        {"", false, 81},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        QImage picture;
        // The result is true only for a picture from the cache file. On false the picture is still
        // filled, with the placeholder.
        EXPECT_EQ(services->pictureCache().loadItemPicture(c.id, picture), c.cached);
        EXPECT_EQ(picture.width(), c.width);
    }
}

TEST(ItemPictures, NoPlaceholderInTheSkinLeavesNoPicture)
{
    TestApp app;
    app.writeSkinEntries({{"config.ini", settingsIni(standardSettings())}});
    auto services = app.make();
    // The picture starts out valid, so a null one afterwards shows that the call cleared it
    // instead of leaving the old content.
    QImage picture(4, 4, QImage::Format_RGB32);
    EXPECT_FALSE(services->pictureCache().loadItemPicture("1", picture));
    EXPECT_TRUE(picture.isNull());
    // The icon list has its 20 entries even when the skin holds no icon at all.
    EXPECT_EQ(services->pictureCache().creditIcons().size(), 20);
}

} // namespace mirelo
