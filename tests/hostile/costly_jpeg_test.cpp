// Pictures that are cheap to send and costly to decode. As found in review, an
// arithmetic-coded progressive JPEG of 259 KB (2000 x 2000, 34 scans) passed
// every check and took about 0.6 s to decode: a page of 40 such rows cost
// 16 s of decoding. The coding and the scans times the frame's size are
// checked before anything is stored; a page of 40 must cost little CPU time.

#include "hostile_fixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QRandomGenerator>
#include <algorithm>
#include <gtest/gtest.h>
#include <limits>
#include <time.h>
#include <vector>

#include <cstdio> // jpeglib.h needs FILE
#include <jpeglib.h>

namespace mirelo {

using namespace hostile;

namespace {

// side x side, a noisy picture (so that every scan carries data) in 32 scans:
// spectral selection and successive approximation over the three components.
QByteArray progressiveJpeg(int side, bool arithmetic)
{
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(side);
    cinfo.image_height = JDIMENSION(side);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 40, TRUE);
    cinfo.arith_code = arithmetic ? TRUE : FALSE;
    static std::vector<jpeg_scan_info> scans;
    scans.clear();
    const int bands[][2] = {{1, 5}, {6, 14}, {15, 27}, {28, 40}, {41, 63}};
    scans.push_back({3, {0, 1, 2, 0}, 0, 0, 0, 1});
    for (int c = 0; c < 3; ++c)
        for (const auto &band : bands)
            scans.push_back({1, {c, 0, 0, 0}, band[0], band[1], 0, 1});
    scans.push_back({3, {0, 1, 2, 0}, 0, 0, 1, 0});
    for (int c = 0; c < 3; ++c)
        for (const auto &band : bands)
            scans.push_back({1, {c, 0, 0, 0}, band[0], band[1], 1, 0});
    cinfo.scan_info = scans.data();
    cinfo.num_scans = int(scans.size());
    jpeg_start_compress(&cinfo, TRUE);
    QRandomGenerator random(7);
    std::vector<unsigned char> row(size_t(side) * 3);
    while (cinfo.next_scanline < cinfo.image_height) {
        const int y = int(cinfo.next_scanline);
        for (int x = 0; x < side; ++x) {
            const int noise = int(random.bounded(24));
            row[size_t(x) * 3] = static_cast<unsigned char>((x / 8 + y / 8) % 200 + noise);
            row[size_t(x) * 3 + 1] = static_cast<unsigned char>((x * 3 + y) % 180 + noise);
            row[size_t(x) * 3 + 2] = static_cast<unsigned char>((y * 2) % 160 + noise);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    const QByteArray bytes(reinterpret_cast<const char *>(buffer), qsizetype(size));
    std::free(buffer);
    return bytes;
}

qint64 processCpuMs()
{
    timespec used{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    return qint64(used.tv_sec) * 1000 + used.tv_nsec / 1000000;
}

TEST(HostileCostlyJpeg, APageOfPicturesCostlyToDecodeIsRefusedBeforeItIsStored)
{
    NestedApp app;
    ASSERT_TRUE(app.isValid());
    ASSERT_TRUE(QDir().mkpath(app.temp()));
    FixtureServer server;
    ASSERT_TRUE(server.isRunning());
    const QByteArray arithmetic = progressiveJpeg(2000, true);
    const QByteArray huffman = progressiveJpeg(2000, false);
    const QByteArray small = progressiveJpeg(310, false); // what a picture host sends
    ASSERT_FALSE(arithmetic.isEmpty() || huffman.isEmpty() || small.isEmpty());
    ASSERT_LT(arithmetic.size(), 1024 * 1024) << "within the size bound, as in review";
    ASSERT_LT(huffman.size(), 1024 * 1024);
    // Each decodes, and not cheaply: the cheaper of the two is the measure of
    // the page below, taken in the same run (sanitizer builds are far slower).
    qint64 cheapestDecodeMs = std::numeric_limits<qint64>::max();
    for (const QByteArray *picture : {&arithmetic, &huffman}) {
        const qint64 before = processCpuMs();
        EXPECT_FALSE(QImage::fromData(*picture, "JPEG").isNull());
        const qint64 decodeMs = processCpuMs() - before;
        cheapestDecodeMs = std::min(cheapestDecodeMs, decodeMs);
        std::printf("a %lld-byte %s picture took %lld ms of CPU to decode\n", static_cast<long long>(picture->size()),
                    picture == &arithmetic ? "arithmetic" : "Huffman", static_cast<long long>(decodeMs));
    }
    server.serve("/pic/arithmetic_b.jpg", arithmetic, "image/jpeg");
    server.serve("/pic/huffman_b.jpg", huffman, "image/jpeg");
    server.serve("/pic/small_b.jpg", small, "image/jpeg");

    // A page of 40 rows: 20 of each, and one picture of the usual kind.
    QList<PictureJob> jobs;
    for (int i = 0; i < 40; ++i)
        jobs.append(PictureJob{QString::number(100 + i), server.url(i % 2 ? "/pic/arithmetic" : "/pic/huffman")});
    jobs.append(PictureJob{"7", server.url("/pic/small")});
    const qint64 before = processCpuMs();
    LoaderRun run(app.temp(), jobs);
    run.loader().setPictureSize(QSize(80, 80)); // as the list's rows ask
    ASSERT_TRUE(run.runToEnd(60000));
    const qint64 cpuMs = processCpuMs() - before;
    EXPECT_EQ(run.ready(), QStringList{"7"}) << "only the usual picture is taken";
    EXPECT_EQ(cacheFiles(app.temp()), QStringList{"7.jpg"}) << "nothing costly is stored";
    // Fetching and refusing the page costs less than decoding a fifth of it
    // would (87 ms on a plain build here, against 2,112 ms when all 40 were decoded).
    EXPECT_LT(cpuMs, 8 * cheapestDecodeMs) << "the page cost " << cpuMs << " ms of CPU, one picture's decoding "
                                          << cheapestDecodeMs << " ms";
    std::printf("a page of 40 costly pictures and one usual one: %lld ms of CPU\n", static_cast<long long>(cpuMs));
}

} // namespace

} // namespace mirelo
