// A skin archive a user is tricked into installing: entries without
// encryption, and entries that inflate far past what a skin holds, run
// through the real mirelo-cli, which reads the packaged settings as the
// window's start-up does.

#include "skin/skin_archive.h"
#include "test_support.h"
#include "zip_archive.h"
#include "zip_bomb.h"
#include "zip_flood.h"

#include <build_settings.h>

#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zip.h>

namespace mirelo {

namespace {

constexpr qint64 MiB = 1024 * 1024;

// The largest resident size, in MiB, of any child process this test process
// has waited for so far (mirelo-pack and mirelo-cli).
double largestChildMiB()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}

struct CliRun
{
    int exitCode = -1;
    QString err;
    qint64 ms = 0;
};

CliRun runCli(const testsupport::AppDir &app)
{
    // A request address is built from the packaged settings and not sent.
    QElapsedTimer timer;
    timer.start();
    QByteArray out, err;
    CliRun run;
    run.exitCode = testsupport::runProgram(
        testsupport::cliBin(),
        {"--app-dir", app.path(), "url", "search", "shoes", "--timestamp", "2024-01-01 00:00:00"}, &out, &err);
    run.ms = timer.elapsed();
    run.err = QString::fromUtf8(err).trimmed();
    return run;
}

TEST(HostileSkinArchive, PlainOrInflatingSettingsAreRefusedQuicklyWithinBoundedMemory)
{
    testsupport::AppDir app;
    ASSERT_TRUE(app.isValid());
    const QString skin = app.file("data/skin.isn");
    const std::string password = BuildSettings::SkinPassword();

    // The packaged settings as shipped: the client reads them and signs.
    QByteArray settings;
    {
        SkinArchive zip(skin);
        ASSERT_TRUE(zip.readBytes("config.ini", settings));
    }
    const CliRun honest = runCli(app);
    ASSERT_EQ(honest.exitCode, 0) << honest.err.toStdString();

    struct Case
    {
        const char *what;
        std::function<QString()> write;
    };
    const Case cases[] = {
        {"the shipped settings, unencrypted",
         [&] { return testsupport::writeArchive(skin, {{"config.ini", settings}}, ZIP_EM_NONE, ""); }},
        {"settings inflating to 1 GiB, declared",
         [&] { return testsupport::writeZipBomb(skin, {QStringLiteral("config.ini"), 1024, -1}, password); }},
        {"settings inflating to 1 GiB, declaring 1 KiB",
         [&] { return testsupport::writeZipBomb(skin, {QStringLiteral("config.ini"), 1024, 1024}, password); }},
        {"settings inflating to 1 GiB, declaring the bound (4 MiB)",
         [&] { return testsupport::writeZipBomb(skin, {QStringLiteral("config.ini"), 1024, 4 * MiB}, password); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.write(), QString());
        const CliRun run = runCli(app);
        // As with no settings at all: the first protected value does not decode.
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, QStringLiteral("mirelo-cli: Invalid file format"));
        // Unbounded, the 1 GiB entry took the tool to 2.1 GB and 23 s.
        EXPECT_LT(run.ms, 10000);
        const double peak = largestChildMiB();
        EXPECT_LT(peak, 256.0);
        std::printf("[ figures  ] %s: skin %.2f MB, %lld ms, largest child so far %.1f MiB\n", c.what,
                    double(QFileInfo(skin).size()) / 1e6, static_cast<long long>(run.ms), peak);
    }
}

// An 8-bit RLE bitmap of width x height whose data is only the end mark: a
// few dozen bytes that decode to width * height pixels.
QByteArray rleBitmap(int width, int height)
{
    QByteArray bytes;
    auto put = [&bytes](quint32 value, int size) {
        for (int i = 0; i < size; ++i)
            bytes.append(char((value >> (8 * i)) & 0xff));
    };
    const QByteArray data("\x00\x01", 2); // end of bitmap
    const quint32 dataOffset = 14 + 40 + 2 * 4;
    bytes.append("BM");
    put(dataOffset + quint32(data.size()), 4);
    put(0, 4);
    put(dataOffset, 4);
    put(40, 4);
    put(quint32(width), 4);
    put(quint32(height), 4);
    put(1, 2);  // planes
    put(8, 2);  // bits a pixel
    put(1, 4);  // RLE8
    put(quint32(data.size()), 4);
    put(2835, 4);
    put(2835, 4);
    put(2, 4); // colours used
    put(0, 4);
    put(0x00ffffff, 4);
    put(0x00000000, 4);
    return bytes + data;
}

QByteArray pictureBytes(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

TEST(HostileSkinArchive, PicturesClaimingMoreThanASkinHoldsAreNotDecoded)
{
    testsupport::AppDir app(false);
    ASSERT_TRUE(app.isValid());
    const std::string password = BuildSettings::SkinPassword();
    QImage honest(300, 40, QImage::Format_RGB32);
    honest.fill(Qt::darkCyan);
    struct Case
    {
        const char *what;
        QByteArray bytes;
        bool read;
        QSize size;
    };
    const Case cases[] = {
        {"honest 300 x 40 bitmap", pictureBytes(honest, "BMP"), true, {300, 40}},
        {"RLE bitmap of 4096 x 4096 (64 bytes)", rleBitmap(4096, 4096), false, {}},
        {"RLE bitmap of 65000 x 65000", rleBitmap(65000, 65000), false, {}},
        {"RLE bitmap of 5000 x 1 (a side past the bound)", rleBitmap(5000, 1), false, {}},
        {"RLE bitmap of 2048 x 2048 (the bound)", rleBitmap(2048, 2048), true, {2048, 2048}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString skin = app.file("skin.isn");
        ASSERT_EQ(testsupport::writeArchive(skin, {{"p.bmp", c.bytes}}, ZIP_EM_AES_256, password), QString());
        SkinArchive zip(skin);
        QImage picture;
        EXPECT_EQ(zip.readBitmap("p", picture), c.read);
        EXPECT_EQ(picture.isNull(), !c.read);
        if (c.read) {
            EXPECT_EQ(picture.size(), c.size);
        }
    }

    // Fifty-seven pictures each within the bounds: together they may take
    // no more than SkinArchive::MaxDecodedPixels (16 Mi pixels, four of them).
    std::map<QString, QByteArray> many;
    for (int i = 0; i < 57; ++i)
        many[QStringLiteral("q%1.bmp").arg(i)] = rleBitmap(2048, 2048);
    const QString skin = app.file("many.isn");
    ASSERT_EQ(testsupport::writeArchive(skin, many, ZIP_EM_AES_256, password), QString());
    SkinArchive zip(skin);
    int decoded = 0;
    for (int i = 0; i < 57; ++i) {
        QImage picture;
        if (zip.readBitmap(QStringLiteral("q%1").arg(i), picture))
            ++decoded;
    }
    EXPECT_EQ(decoded, 4);
}

TEST(HostileSkinArchive, ADirectoryOfTooManyEntriesIsRefusedBeforeItIsRead)
{
    testsupport::AppDir app;
    ASSERT_TRUE(app.isValid());
    const QString skin = app.file("data/skin.isn");
    struct Case
    {
        const char *what;
        qint64 entries;
        const char *reason;
    };
    const Case cases[] = {
        {"60,000 empty entries", 60000, "it declares 60000 entries, more than 4096"},
        {"200,000 empty entries (ZIP64 end records)", 200000, "it declares 200000 entries, more than 4096"},
        {"4,097 empty entries", 4097, "it declares 4097 entries, more than 4096"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(testsupport::writeEmptyEntries(skin, c.entries));
        const CliRun run = runCli(app);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, QStringLiteral("mirelo-cli: Cannot open the skin archive \"%1\": %2")
                               .arg(skin, QLatin1String(c.reason)));
        // mirelo-pack reads a skin it is given with the same bound.
        QByteArray err;
        EXPECT_EQ(testsupport::runProgram(testsupport::packBin(),
                                          {"app-dir", app.file("other"), "--skin", skin, "--nick", "n"}, nullptr, &err),
                  1);
        EXPECT_TRUE(err.contains(c.reason)) << err.constData();
    }
    // 4,096 empty entries open; without settings the first protected value does not decode.
    ASSERT_TRUE(testsupport::writeEmptyEntries(skin, 4096));
    const CliRun run = runCli(app);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, QStringLiteral("mirelo-cli: Invalid file format"));
}

} // namespace

} // namespace mirelo
