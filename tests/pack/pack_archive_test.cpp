/*
 * Runs the pack tool's skin and app-dir commands and reads back the archives they write. The
 * PackSkin fixture gives each test a fresh temporary folder with pictures and a settings file,
 * from which packSkin() makes m_out. The app-dir tests of that fixture need this step first,
 * because they pass m_out as --skin. Settings are read back with readConfig and
 * parseConfigSection, and protected values go through decrypt before they are compared with plain
 * text.
 */
#include "cipher/cipher.h"
#include "ini_text.h"
#include "pack_fixture.h"
#include "skin/skin_archive.h"
#include "test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace mirelo {

using namespace packtest;

namespace {

// Settings that the archive holds encrypted. Of the keys in PlainSettings, only Caption, KeyWord,
// Gateway and HelpUrl are outside this list and stay readable.
const char *const ProtectedKeys[] = {"App_Key",  "App_Secret", "NickName", "TaoNvUrl", "TaoNZUrl",
                                     "TaoHGUrl", "ShangCheng", "MiaoZhe",  "FengYun",  "TaoXJUrl"};

// The page and help links share host and port with Gateway. The app-dir test relies on this when
// it changes the gateway and expects the links to move too.
const IniEntries PlainSettings = {
    {"App_Key", "12345678"},
    {"App_Secret", "0123456789abcdef0123456789abcdef"},
    {"NickName", "米勒洛"},
    {"TaoNvUrl", "http://127.0.0.1:8790/page/nv"},
    {"TaoNZUrl", "http://127.0.0.1:8790/page/nz"},
    {"TaoHGUrl", "http://127.0.0.1:8790/page/hg"},
    {"Caption", "Mirelo 导购"},
    {"ShangCheng", "http://127.0.0.1:8790/page/sc"},
    {"MiaoZhe", ""},
    {"FengYun", "http://127.0.0.1:8790/page/fy"},
    {"TaoXJUrl", "http://127.0.0.1:8790/page/xj"},
    {"KeyWord", "连衣裙"},
    {"Gateway", "http://127.0.0.1:8790/router/rest?"},
    {"HelpUrl", "http://127.0.0.1:8790/help"},
};

// The comparison is exact, case included, so a key must be spelled here as in PlainSettings or it
// is checked as plain text.
bool isProtected(const QByteArray &key)
{
    for (const char *k : ProtectedKeys)
        if (key == k)
            return true;
    return false;
}

// The final false selects decryption, with the key this build derives through buildCipherKey.
QByteArray decrypt(const QByteArray &text) { return cipherString(text, buildCipherKey().data(), false); }

// A missing key gives a marker instead of an empty array, so it can be told from a key whose value
// is empty. The match is case-sensitive, unlike that of setIniValue.
QByteArray valueOf(const IniEntries &entries, const QByteArray &key)
{
    for (const auto &[k, v] : entries)
        if (k == key)
            return v;
    return "<absent>";
}

class PackSkin : public ::testing::Test
{
protected:
    // A failed ASSERT here keeps the test body from running on a half-made folder.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_pictures = m_dir.filePath("pictures");
        ASSERT_TRUE(QDir().mkpath(m_pictures + "/sub"));
        QImage red(6, 4, QImage::Format_RGB32);
        red.fill(qRgb(255, 0, 0));
        ASSERT_TRUE(red.save(m_pictures + "/treedown.bmp", "BMP"));
        ASSERT_TRUE(red.save(m_pictures + "/xb_help_1.bmp", "BMP"));
        // The hidden file and the one in sub/ must both stay out of the archive, which takes only
        // the visible files directly in the pictures folder.
        ASSERT_TRUE(writeFileBytes(m_pictures + "/.stamp", ""));
        ASSERT_TRUE(writeFileBytes(m_pictures + "/sub/nested.bmp", "x"));
        m_settings = m_dir.filePath("settings.ini");
        // The comment line stands before [config] and must not become a setting, as the number of
        // stored entries is compared with PlainSettings.
        ASSERT_TRUE(writeFileBytes(m_settings, "; distributor settings\n" + writeConfigSection(PlainSettings)));
        m_out = m_dir.filePath("out/skin.isn");
        // The archive gets a folder of its own, so that a leftover working file beside it shows up
        // in a listing.
        ASSERT_TRUE(QDir().mkpath(m_dir.filePath("out")));
    }

    PackRun packSkin() { return runPack({"skin", "--pictures", m_pictures, "--settings", m_settings, "--out", m_out}); }

    QTemporaryDir m_dir;
    QString m_pictures, m_settings, m_out;
};

} // namespace

TEST_F(PackSkin, WritesTopLevelAesEntriesReadableByTheClient)
{
    const PackRun run = packSkin();
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();

    QStringList names;
    for (const EntryInfo &e : listEntries(m_out)) {
        names << e.name;
        EXPECT_TRUE(e.aes256) << e.name.toStdString();
    }
    // Sorted because the order of entries within the archive is not part of what is checked.
    names.sort();
    EXPECT_EQ(names, (QStringList{"config.ini", "treedown.bmp", "xb_help_1.bmp"}));

    SkinArchive zip(m_out);
    QImage picture;
    // The client asks by base name: "treedown" finds treedown.bmp.
    EXPECT_TRUE(zip.readBitmap("treedown", picture));
    EXPECT_EQ(picture.size(), QSize(6, 4));

    const IniEntries stored = parseConfigSection(readConfig(m_out));
    // Equal counts, together with the lookup of each key below, rule out both lost and added
    // settings.
    ASSERT_EQ(stored.size(), PlainSettings.size());
    for (const auto &[key, plain] : PlainSettings) {
        const QByteArray value = valueOf(stored, key);
        if (isProtected(key)) {
            EXPECT_NE(value, plain) << key.constData();
            // Differing from the plain text is not enough; the stored form must also decrypt back
            // to it.
            EXPECT_EQ(decrypt(value), plain) << key.constData();
        } else {
            EXPECT_EQ(value, plain) << key.constData();
        }
    }
    // Nothing but the archive is left in the output folder.
    EXPECT_EQ(QDir(m_dir.filePath("out")).entryList(QDir::Files | QDir::Hidden), QStringList{"skin.isn"});
}

TEST_F(PackSkin, ReplacesAnExistingArchiveAndKeepsItOnFailure)
{
    // The old content is not an archive, so the tool has to replace the file without reading it as
    // one.
    ASSERT_TRUE(writeFileBytes(m_out, "old"));
    ASSERT_EQ(packSkin().exitCode, 0);
    const QByteArray first = readFileBytes(m_out);
    EXPECT_TRUE(first.startsWith("PK"));

    struct Case
    {
        const char *what;
        QStringList arguments;
    } failures[] = {
        {"missing pictures", {"skin", "--pictures", m_dir.filePath("none"), "--settings", m_settings, "--out", m_out}},
        {"missing settings", {"skin", "--pictures", m_pictures, "--settings", m_dir.filePath("none.ini"), "--out", m_out}},
    };
    // Each failing run names the good archive as its output. The bytes must stay the same, so the
    // tool may not truncate or replace that file before its inputs have proved usable.
    for (const Case &c : failures) {
        const PackRun run = runPack(c.arguments);
        EXPECT_EQ(run.exitCode, 1) << c.what;
        EXPECT_FALSE(run.err.isEmpty()) << c.what;
        EXPECT_EQ(readFileBytes(m_out), first) << c.what;
    }
    // A config.ini among the pictures would clash with the one made from the settings.
    ASSERT_TRUE(writeFileBytes(m_pictures + "/config.ini", "[config]\n"));
    EXPECT_EQ(packSkin().exitCode, 1);
    EXPECT_EQ(readFileBytes(m_out), first);
}

TEST_F(PackSkin, AppDirCopiesOrRewritesTheSkin)
{
    ASSERT_EQ(packSkin().exitCode, 0);
    const IniEntries original = parseConfigSection(readConfig(m_out));

    // No setting options: an exact copy, and an empty favourites database.
    const QString plainDir = m_dir.filePath("app1");
    PackRun run = runPack({"app-dir", plainDir, "--skin", m_out});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    EXPECT_EQ(readFileBytes(plainDir + "/data/skin.isn"), readFileBytes(m_out));
    EXPECT_TRUE(QFileInfo(plainDir + "/data/data.db").size() > 0);

    // Options replace their settings; protected ones are stored protected.
    const QString dir = m_dir.filePath("app2");
    ASSERT_TRUE(QDir().mkpath(dir + "/data"));
    // These bytes are no database, which shows that an existing data.db is left alone whatever it
    // holds; app1 had none and got a new one.
    ASSERT_TRUE(writeFileBytes(dir + "/data/data.db", "existing favourites"));
    run = runPack({"app-dir", dir, "--skin", m_out, "--gateway", "http://127.0.0.1:1234/router/rest?", "--app-key",
                "k-42", "--nick", "新昵称"});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    EXPECT_EQ(readFileBytes(dir + "/data/data.db"), QByteArray("existing favourites"));

    const QString skin = dir + "/data/skin.isn";
    const IniEntries stored = parseConfigSection(readConfig(skin));
    EXPECT_EQ(valueOf(stored, "Gateway"), QByteArray("http://127.0.0.1:1234/router/rest?"));
    EXPECT_EQ(decrypt(valueOf(stored, "App_Key")), QByteArray("k-42"));
    EXPECT_EQ(decrypt(valueOf(stored, "NickName")), QByteArray("新昵称"));
    // Untouched settings keep their stored form.
    for (const char *key : {"App_Secret", "Caption", "KeyWord"})
        EXPECT_EQ(valueOf(stored, key), valueOf(original, key)) << key;
    // The links that named the sandbox gateway follow it to its new port.
    EXPECT_EQ(decrypt(valueOf(stored, "TaoNvUrl")), QByteArray("http://127.0.0.1:1234/page/nv"));
    // HelpUrl is stored plain and compared directly, while TaoNvUrl is protected, so moving it
    // from port 8790 to 1234 means decrypting, changing and encrypting it again.
    EXPECT_EQ(valueOf(stored, "HelpUrl"), QByteArray("http://127.0.0.1:1234/help"));
    EXPECT_EQ(stored.size(), original.size());

    // Rewriting the settings must not cost the other entries their encryption or lose the
    // pictures.
    for (const EntryInfo &e : listEntries(skin))
        EXPECT_TRUE(e.aes256) << e.name.toStdString();
    SkinArchive zip(skin);
    QImage picture;
    EXPECT_TRUE(zip.readBitmap("xb_help_1", picture));
}

TEST_F(PackSkin, AppDirRejectsValuesThatWouldAddLines)
{
    ASSERT_EQ(packSkin().exitCode, 0);
    const QString dir = m_dir.filePath("app");
    const PackRun run = runPack({"app-dir", dir, "--skin", m_out, "--gateway", "http://a/\nApp_Key=injected"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_FALSE(QFileInfo::exists(dir + "/data/skin.isn"));

    const PackRun missing = runPack({"app-dir", dir, "--skin", m_dir.filePath("no-skin.isn")});
    EXPECT_EQ(missing.exitCode, 1);
}

// Without --skin, app-dir copies the default skin byte for byte.
TEST(PackAppDir, DefaultSkin)
{
    if (!QFileInfo(testsupport::defaultSkin()).isFile())
        GTEST_SKIP() << "the default skin archive is not built in this tree";
    QTemporaryDir dir;
    const PackRun run = runPack({"app-dir", dir.path()});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    EXPECT_EQ(readFileBytes(dir.filePath("data/skin.isn")), readFileBytes(testsupport::defaultSkin()));
    EXPECT_TRUE(QFileInfo(dir.filePath("data/data.db")).isFile());

    // The packed default skin: every entry AES-256, every protected key
    // present and readable with this build's key.
    const QList<EntryInfo> entries = listEntries(testsupport::defaultSkin());
    EXPECT_FALSE(entries.isEmpty());
    for (const EntryInfo &e : entries) {
        EXPECT_TRUE(e.aes256) << e.name.toStdString();
        EXPECT_FALSE(e.name.contains('/')) << e.name.toStdString();
    }
    const IniEntries stored = parseConfigSection(readConfig(testsupport::defaultSkin()));
    for (const char *key : ProtectedKeys) {
        const QByteArray value = valueOf(stored, key);
        // Stops at a missing key, so that the marker from valueOf is never handed to decrypt.
        ASSERT_NE(value, QByteArray("<absent>")) << key;
        // Only the ability to decrypt is checked; the resulting text is not compared with
        // anything.
        EXPECT_NO_THROW(decrypt(value)) << key;
    }
}

} // namespace mirelo
