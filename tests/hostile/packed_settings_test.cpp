// Settings packed by mirelo-pack must stay one key per line for the client.
// The tool split the settings file at "\n" only, while the client's INI reader
// also ends a line at a lone "\r": a caption of "Shop\rGateway=http://..."
// packed as one value made the client sign its requests for that gateway.
// Every command now refuses a control character in a settings value.

#include "common/app_services.h"
#include "common/packaged_settings.h"
#include "hostile_fixture.h"
#include "skin/skin_archive.h"
#include "test_support.h"
#include "zip_archive.h"

#include <build_settings.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <zip.h>

namespace mirelo {

using namespace hostile;

namespace {

// Runs the packer as a separate process on settings with control characters and judges it by exit
// status, standard error and the files left behind. The fixture's packSkin writes a settings file,
// clears the previous archive and hands over to runPack. Where packing should succeed,
// packedSettings takes config.ini out of the archive and the client's own reader parses it, so
// both ends are held to the same line rules. The value below is one line when split at "\n", but
// two keys when "\r" ends a line too.
const QByteArray Injection = "Shop\rGateway=http://evil.example/steal?";

struct PackRun
{
    int code = -1;
    QByteArray out, err;
};

PackRun runPack(const QStringList &arguments)
{
    PackRun run;
    run.code = testsupport::runProgram(testsupport::packBin(), arguments, &run.out, &run.err);
    return run;
}

// False on a short write as well as on a failed open; an existing file is replaced.
bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Empty when the entry cannot be read, so a caller comparing values fails instead of passing on
// stale text.
QByteArray packedSettings(const QString &archive)
{
    SkinArchive zip(archive);
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    return zip.readEntry(QStringLiteral("config.ini"), buffer) ? buffer.buffer() : QByteArray();
}

class PackedSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir(dir.path()).mkpath("pictures"));
        ASSERT_TRUE(writeAll(dir.filePath("pictures/a.bmp"), "BM"));
    }
    QString path(const QString &name) const { return dir.filePath(name); }
    // The old archive goes first, so that skin.isn existing afterwards speaks for this run alone.
    // The write is checked with EXPECT because ASSERT cannot be used in a function that returns a
    // value.
    PackRun packSkin(const QByteArray &settings)
    {
        EXPECT_TRUE(writeAll(path("settings.ini"), settings));
        QFile::remove(path("skin.isn"));
        return runPack({"skin", "--pictures", path("pictures"), "--settings", path("settings.ini"), "--out",
                     path("skin.isn")});
    }

    // Each test gets a fixture, and so a folder, of its own; it is deleted with the fixture.
    QTemporaryDir dir;
};

TEST_F(PackedSettingsTest, TheClientReadsALoneCarriageReturnAsALineEnd)
{
    // Why the tool must refuse it: the client's own reader of packed settings.
    const PackagedSettingsText read = readPackagedSettingsText("[config]\nCaption=" + Injection + "\n");
    EXPECT_EQ(read.Caption, QStringLiteral("Shop"));
    EXPECT_EQ(read.Gateway, QStringLiteral("http://evil.example/steal?"));
}

TEST_F(PackedSettingsTest, SkinRefusesAControlCharacterInAnyValue)
{
    struct Case
    {
        const char *name;
        QByteArray line;
        const char *named; // what the message names
    };
    // The nul case passes its length, since a QByteArray built from a plain C string would stop
    // before the NUL: eight bytes of "KeyWord=", then "a", then the NUL as the tenth. In the last
    // case the "\r" stands before the "=", so it belongs to the key and the message names no
    // setting.
    const Case cases[] = {
        {"carriage return in the caption", "Caption=" + Injection, "the value of Caption holds a control character 0x0D"},
        {"carriage return in a protected value", "TaoNvUrl=http://a/\rGateway=http://evil.example/",
         "the value of TaoNvUrl holds a control character 0x0D"},
        {"tab", QByteArray("KeyWord=a\tb"), "the value of KeyWord holds a control character 0x09"},
        {"vertical tab", QByteArray("KeyWord=a\vb"), "0x0B"},
        {"form feed", QByteArray("KeyWord=a\fb"), "0x0C"},
        {"escape", QByteArray("KeyWord=a\x1b[31mb"), "0x1B"},
        {"nul", QByteArray("KeyWord=a\0b", 10), "0x00"},
        {"delete", QByteArray("KeyWord=a\x7f"), "0x7F"},
        {"in a key", QByteArray("Cap\rGateway=http://evil.example/"), "a settings key holds a control character 0x0D"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The bad line follows an ordinary one, so checking just the first setting would not be
        // enough.
        const PackRun run = packSkin("[config]\nKeyWord=x\n" + c.line + "\n");
        EXPECT_EQ(run.code, 1);
        EXPECT_TRUE(run.err.startsWith("mirelo-pack: ")) << run.err.constData();
        EXPECT_TRUE(run.err.contains(c.named)) << run.err.constData();
        EXPECT_FALSE(QFileInfo::exists(path("skin.isn")));
    }

    // Honest settings, CRLF line ends and UTF-8 included, still pack and read back.
    const PackRun run = packSkin("[config]\r\nCaption=米热罗 Shop\r\nKeyWord=女装\r\nGateway=http://127.0.0.1:1/router/rest?\r\n");
    ASSERT_EQ(run.code, 0) << run.err.constData();
    // Here "\r" stands directly before "\n" and is part of the line end: it must neither be
    // refused nor show up in the values.
    const PackagedSettingsText read = readPackagedSettingsText(packedSettings(path("skin.isn")));
    EXPECT_EQ(read.Caption, QStringLiteral("米热罗 Shop"));
    EXPECT_EQ(read.KeyWord, QStringLiteral("女装"));
    EXPECT_EQ(read.Gateway, QStringLiteral("http://127.0.0.1:1/router/rest?"));
}

TEST_F(PackedSettingsTest, AppDirAndProtectRefuseItToo)
{
    // A skin holding the injected value, made without the tool.
    const std::map<QString, QByteArray> entries{{"config.ini", "[config]\nCaption=" + Injection + "\n"}};
    ASSERT_EQ(testsupport::writeArchive(path("hostile.isn"), entries, ZIP_EM_AES_256, BuildSettings::SkinPassword()),
              QString());
    // This archive is honest, so the refusals for a1 and a2 can come from their options alone.
    ASSERT_EQ(packSkin("[config]\nCaption=Shop\n").code, 0);

    struct Case
    {
        const char *name;
        QStringList arguments;
        const char *named;
    };
    // A line feed can reach a value through an option, while in a settings file it would end the
    // line. For a3 the option is harmless and the bad Caption comes from the archive.
    const Case cases[] = {
        {"app-dir option", {"app-dir", path("a1"), "--skin", path("skin.isn"), "--nick", "n\rGateway=http://evil/"},
         "the value of NickName holds a control character 0x0D"},
        {"app-dir option with a line feed", {"app-dir", path("a2"), "--skin", path("skin.isn"), "--gateway", "http://a/\nx=1"},
         "the value of Gateway holds a control character 0x0A"},
        {"app-dir carrying over an archive's value",
         {"app-dir", path("a3"), "--skin", path("hostile.isn"), "--app-key", "k"},
         "the value of Caption holds a control character 0x0D"},
        {"protect", {"protect", "http://a/\rb"}, "the value of the protected setting holds a control character 0x0D"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const PackRun run = runPack(c.arguments);
        EXPECT_EQ(run.code, 1);
        EXPECT_TRUE(run.err.contains(c.named)) << run.err.constData();
        EXPECT_TRUE(run.out.isEmpty());
    }
    // These names match the folders in the cases above; a new app-dir case needs its folder added
    // here.
    for (const char *app : {"a1", "a2", "a3"})
        EXPECT_FALSE(QFileInfo::exists(path(app) + "/data/skin.isn")) << app;
}

} // namespace

} // namespace mirelo
