/*
 * Writes a small encrypted archive with libzip, then reads it back through SkinArchive and
 * compares pictures, raw bytes and failures. The fixture's SetUp writes skinEntries() to m_path
 * once per test and per encryption method, and each test opens its own SkinArchive on that path,
 * so tests share no state. The Pictures table drives both the successful reads and the
 * wrong-password reads, and its names and sizes must match skinEntries(). The SkinArchiveOpen
 * tests stand outside the fixture because they need a different password or a path that is no
 * archive.
 */
#include "skin/skin_archive.h"

#include "cipher/exception.h"
#include "zip_fixture.h"

#include <build_settings.h>

#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <zip.h>

namespace mirelo {

using namespace skintest;

namespace {

const std::string Password = "Test.Password#12345";

using Reader = bool (SkinArchive::*)(const QString &, QImage &) const;

struct PictureCase
{
    const char *reader;
    Reader read;
    const char *name; // as asked, without extension
    QSize size;
};

// The four sizes all differ, so a reader that returned another entry's picture would fail the size
// check.
const PictureCase Pictures[] = {
    {"readBitmap", &SkinArchive::readBitmap, "treedown", QSize(5, 3)},
    {"readGif", &SkinArchive::readGif, "7", QSize(1, 1)},
    {"readJpeg", &SkinArchive::readJpeg, "loadimg", QSize(16, 8)},
    {"readPng", &SkinArchive::readPng, "class_1", QSize(4, 6)},
};

QImage filled(QSize size, QRgb colour)
{
    // A new QImage of a given size holds uninitialised pixels, so the fill below is what makes the
    // encoded bytes the same on every call.
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

std::map<QString, QByteArray> skinEntries()
{
    return {
        {"config.ini", "[config]\nCaption=Mirelo\nKeyWord=shoes\n"},
        {"treedown.bmp", encodeImage(filled({5, 3}, qRgb(255, 0, 0)), "BMP")},
        {"7.gif", tinyGif()},
        {"loadimg.jpg", encodeImage(filled({16, 8}, qRgb(0, 0, 255)), "JPG")},
        {"class_1.png", encodeImage(filled({4, 6}, qRgb(0, 255, 0)), "PNG")},
        // A PNG under a GIF name, and bytes that are no picture at all.
        {"wrongkind.gif", encodeImage(filled({2, 2}, qRgb(1, 2, 3)), "PNG")},
        {"broken.png", "\x89PNG not really"},
    };
}

// The parameter is libzip's number for an encryption method, so every TEST_P below runs once with
// AES-256 and once with the traditional cipher.
class SkinArchiveRead : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The second argument 1 asks whether libzip can encrypt with the method, not merely
        // decrypt. A skip here also skips the test body, which would otherwise run with an empty
        // m_path.
        if (!zip_encryption_method_supported(zip_uint16_t(GetParam()), 1))
            GTEST_SKIP() << "libzip cannot write this encryption method";
        m_path = m_dir.filePath("skin.isn");
        const QString error = writeArchive(m_path, skinEntries(), GetParam(), Password);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    }

    QTemporaryDir m_dir;
    QString m_path;
};

} // namespace

TEST_P(SkinArchiveRead, PictureReadersAddTheExtensionAndLoadTheKind)
{
    SkinArchive zip(m_path, Password);
    for (const PictureCase &c : Pictures) {
        QImage picture;
        EXPECT_TRUE((zip.*c.read)(QString::fromLatin1(c.name), picture)) << c.reader;
        EXPECT_EQ(picture.size(), c.size) << c.reader;
        // Asked with the extension already on, the entry is not found.
        QImage again;
        const QString withExtension = QString::fromLatin1(c.name) + QStringLiteral(".x");
        EXPECT_FALSE((zip.*c.read)(withExtension, again)) << c.reader;
        // Every read goes to the archive again and gives the same picture.
        QImage second;
        EXPECT_TRUE((zip.*c.read)(QString::fromLatin1(c.name), second)) << c.reader;
        EXPECT_EQ(second, picture) << c.reader;
    }
    QImage picture;
    ASSERT_TRUE(zip.readBitmap("treedown", picture));
    // BMP is lossless, so the red from skinEntries() must come back exactly. The JPEG entry could
    // not be compared this way.
    EXPECT_EQ(picture.pixel(2, 1), qRgb(255, 0, 0));
}

TEST_P(SkinArchiveRead, PictureReadersFailOnMissingOrUnloadableEntries)
{
    SkinArchive zip(m_path, Password);
    struct Case
    {
        Reader read;
        const char *name;
    } cases[] = {
        {&SkinArchive::readGif, "8"},            // missing
        {&SkinArchive::readBitmap, "Treedown"},  // names are exact
        {&SkinArchive::readBitmap, "loadimg"},   // only a .jpg of that name
        {&SkinArchive::readGif, "wrongkind"},    // a PNG stored as .gif
        {&SkinArchive::readPng, "broken"},       // not a picture
        {&SkinArchive::readJpeg, ""},
    };
    for (const Case &c : cases) {
        QImage picture;
        EXPECT_FALSE((zip.*c.read)(QString::fromLatin1(c.name), picture)) << c.name;
    }
}

TEST_P(SkinArchiveRead, ReadEntryLeavesTheBytesAtPositionZero)
{
    SkinArchive zip(m_path, Password);
    const QByteArray expected = skinEntries().at("config.ini");

    // readEntry() has to open a closed buffer itself, and in a mode that can also be read, or the
    // readAll() below would return nothing.
    QBuffer fresh; // not open yet
    ASSERT_TRUE(zip.readEntry("config.ini", fresh));
    EXPECT_EQ(fresh.data(), expected);
    EXPECT_EQ(fresh.pos(), 0);
    EXPECT_EQ(fresh.readAll(), expected);

    // Written at the stream's current position, then rewound.
    QByteArray existing = "0123456789";
    // The buffer works directly on existing. Its 10 bytes keep the first 4, and the 38 bytes of
    // config.ini then overwrite the other 6 and extend the array to 42. An entry shorter than 6
    // bytes would leave old digits at the end.
    QBuffer partly(&existing);
    partly.open(QIODevice::ReadWrite);
    partly.seek(4);
    ASSERT_TRUE(zip.readEntry("config.ini", partly));
    EXPECT_EQ(existing, QByteArray("0123") + expected);
    EXPECT_EQ(partly.pos(), 0);

    // Opened beforehand and used for both failing reads, so the checks show that a failure writes
    // nothing into a stream that was ready to take data.
    QBuffer missing;
    missing.open(QIODevice::ReadWrite);
    EXPECT_FALSE(zip.readEntry("settings.ini", missing));
    EXPECT_TRUE(missing.data().isEmpty());
    // No extension is added: "config" is not "config.ini".
    EXPECT_FALSE(zip.readEntry("config", missing));
    EXPECT_TRUE(missing.data().isEmpty());

    QByteArray bytes;
    EXPECT_TRUE(zip.readBytes("7.gif", bytes));
    EXPECT_EQ(bytes, tinyGif());
}

TEST_P(SkinArchiveRead, WrongPasswordMakesEveryReadFail)
{
    // Same length as the right password, so the refusal cannot come from the length alone. The
    // traditional cipher's header check is short enough for a wrong password to pass by chance,
    // and the read must fail even then.
    SkinArchive zip(m_path, "Wrong.Password#1234");
    for (const PictureCase &c : Pictures) {
        QImage picture;
        EXPECT_FALSE((zip.*c.read)(QString::fromLatin1(c.name), picture)) << c.reader;
    }
    // Includes wrongkind.gif and broken.png: readBytes() does not decode pictures, so here only
    // the password can make them fail.
    for (const auto &[name, bytes] : skinEntries()) {
        QByteArray read;
        EXPECT_FALSE(zip.readBytes(name, read)) << name.toStdString();
        EXPECT_TRUE(read.isEmpty());
    }
    QBuffer stream;
    EXPECT_FALSE(zip.readEntry("config.ini", stream));
    EXPECT_TRUE(stream.data().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Methods, SkinArchiveRead, ::testing::Values(ZIP_EM_AES_256, ZIP_EM_TRAD_PKWARE),
                         [](const ::testing::TestParamInfo<int> &param) {
                             return std::string(param.param == ZIP_EM_AES_256 ? "Aes256" : "Traditional");
                         });

TEST(SkinArchiveOpen, UsesTheBuildPasswordByDefault)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("skin.isn");
    // Written with the build's password but opened below without one, so the read succeeds only if
    // the constructor falls back to the same value.
    ASSERT_EQ(writeArchive(path, {{"config.ini", "[config]\n"}}, ZIP_EM_AES_256, BuildSettings::SkinPassword()),
              QString());
    SkinArchive zip(path);
    EXPECT_EQ(zip.fileName(), path);
    QBuffer stream;
    EXPECT_TRUE(zip.readEntry("config.ini", stream));
    EXPECT_EQ(stream.data(), QByteArray("[config]\n"));
}

TEST(SkinArchiveOpen, UnopenableArchiveThrowsNamingTheFile)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath("data/skin.isn");
    const QString notZip = dir.filePath("not-a-zip.isn");
    {
        // The inner scope closes the file, which flushes the text to disk before SkinArchive tries
        // to open it.
        QFile f(notZip);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("this is not an archive");
    }
    // Three different failures: a file in a folder that does not exist, a file without zip
    // structure, and a folder in place of a file.
    for (const QString &path : {missing, notZip, dir.path()}) {
        try {
            SkinArchive zip(path);
            ADD_FAILURE() << "opened " << path.toStdString();
        } catch (const Exception &e) {
            EXPECT_TRUE(e.message().contains(path)) << e.message().toStdString();
        }
    }
}

} // namespace mirelo
