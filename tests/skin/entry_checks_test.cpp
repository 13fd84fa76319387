// What every read of the skin archive checks: the entry is encrypted, and it
// stays within the size bound however it declares itself.

#include "skin/skin_archive.h"

#include "skin/skin_entry.h"
#include "zip_fixture.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <zip.h>

namespace mirelo {

using namespace skintest;

namespace {

const std::string Password = "Test.Password#12345";
constexpr qint64 MiB = 1024 * 1024;

class EntryChecks : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString path(const char *name) const { return m_dir.filePath(QString::fromLatin1(name)); }

    QTemporaryDir m_dir;
};

} // namespace

TEST_F(EntryChecks, UnencryptedEntriesReadAsMissing)
{
    // Encrypted pictures beside plain ones: the plain ones, settings included,
    // are refused by every reader, as if the archive lacked them.
    const QString archive = path("skin.isn");
    ASSERT_EQ(writeArchive(archive, {{"7.gif", tinyGif()}}, ZIP_EM_AES_256, Password), QString());
    ASSERT_EQ(addPlainEntries(archive, {{"config.ini", "[config]\nCaption=Plain\n"}, {"8.gif", tinyGif()}}), QString());

    SkinArchive zip(archive, Password);
    QImage picture;
    EXPECT_TRUE(zip.readGif("7", picture));
    EXPECT_FALSE(zip.readGif("8", picture));
    QByteArray bytes;
    EXPECT_FALSE(zip.readBytes("8.gif", bytes));
    EXPECT_TRUE(bytes.isEmpty());
    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    EXPECT_FALSE(zip.readEntry("config.ini", stream));
    EXPECT_TRUE(stream.data().isEmpty());

    const QHash<QString, QByteArray> batch = zip.readEntries({"7.gif", "8.gif", "config.ini"});
    EXPECT_EQ(batch.keys(), QList<QString>{"7.gif"});

    // A wholly unencrypted archive gives nothing at all, whatever the password.
    const QString plain = path("plain.isn");
    ASSERT_EQ(writeArchive(plain, {{"config.ini", "[config]\n"}, {"7.gif", tinyGif()}}, ZIP_EM_NONE, ""), QString());
    for (const std::string &password : {Password, std::string()}) {
        SkinArchive open(plain, password);
        EXPECT_FALSE(open.readBytes("config.ini", bytes));
        EXPECT_FALSE(open.readGif("7", picture));
        EXPECT_TRUE(open.readEntries({"config.ini", "7.gif"}).isEmpty());
    }
}

TEST_F(EntryChecks, EntriesUpToTheBoundAreReadWhole)
{
    // The bound itself is allowed; the same bytes one longer are not.
    ASSERT_EQ(skinentry::MaxEntryBytes, 4 * MiB);
    const QByteArray atBound(skinentry::MaxEntryBytes, 'x');
    const QString archive = path("large.isn");
    ASSERT_EQ(writeArchive(archive, {{"at.bin", atBound}, {"over.bin", atBound + 'x'}}, ZIP_EM_AES_256, Password),
              QString());
    SkinArchive zip(archive, Password);
    QByteArray bytes;
    EXPECT_TRUE(zip.readBytes("at.bin", bytes));
    EXPECT_EQ(bytes, atBound);
    EXPECT_FALSE(zip.readBytes("over.bin", bytes));
    EXPECT_TRUE(bytes.isEmpty());
    EXPECT_EQ(zip.readEntries({"at.bin", "over.bin"}).keys(), QList<QString>{"at.bin"});
}

TEST_F(EntryChecks, EntriesThatInflatePastTheBoundOrLieAboutTheirSizeAreRefused)
{
    struct Case
    {
        const char *what;
        ZipBomb bomb;
        bool accepted;
    };
    const Case cases[] = {
        // A bomb that is honest about its size is refused before inflating.
        {"1 GiB, declared", {QStringLiteral("config.ini"), 1024, -1}, false},
        {"5 MiB, declared", {QStringLiteral("config.ini"), 5, -1}, false},
        // Declaring less than it holds: the bytes are counted as they come.
        {"1 GiB, declares 100 bytes", {QStringLiteral("config.ini"), 1024, 100}, false},
        {"1 GiB, declares the bound", {QStringLiteral("config.ini"), 1024, 4 * MiB}, false},
        {"2 MiB, declares 1 MiB", {QStringLiteral("config.ini"), 2, MiB}, false},
        // Declaring more than it holds is damage too.
        {"1 MiB, declares 2 MiB", {QStringLiteral("config.ini"), 1, 2 * MiB}, false},
        // The same stream, honest and within the bound, reads whole.
        {"3 MiB, declared", {QStringLiteral("config.ini"), 3, -1}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString archive = path("bomb.isn");
        ASSERT_EQ(writeZipBomb(archive, c.bomb, Password, {{"7.gif", tinyGif()}}), QString());
        SkinArchive zip(archive, Password);
        QByteArray bytes;
        EXPECT_EQ(zip.readBytes("config.ini", bytes), c.accepted);
        if (c.accepted)
            EXPECT_EQ(bytes, QByteArray(c.bomb.inflatedMiB * MiB, '\0'));
        else
            EXPECT_TRUE(bytes.isEmpty());
        QBuffer stream;
        EXPECT_EQ(zip.readEntry("config.ini", stream), c.accepted);
        const QHash<QString, QByteArray> batch = zip.readEntries({"config.ini", "7.gif"});
        EXPECT_EQ(batch.contains("config.ini"), c.accepted);
        // The other entries of the archive are not affected.
        EXPECT_EQ(batch.value("7.gif"), tinyGif());
    }
}

} // namespace mirelo
