// The JPEG test of received pictures, against Qt's JPEG reader reading the
// header of the same bytes: whatever the reader refuses, the test refuses too.

#include "client/jpeg_check.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>

namespace mirelo {

namespace {

// What loading a JPEG picture object reads: the stream starts as a JPEG and
// its header (markers, frame size) reads.
bool readerTakesHeader(const QByteArray &bytes)
{
    // The damaged headers make the decoder warn on every reading.
    static const bool quiet = [] {
        // The static's initialiser runs once, on the first call, and the filter rule then holds
        // for the whole process.
        QLoggingCategory::setFilterRules(QStringLiteral("qt.gui.imageio.jpeg=false"));
        return true;
    }();
    Q_UNUSED(quiet);
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return false;
    QImageReader reader(&buffer, "jpeg");
    // The named format has to decide. If the content decided, a PNG would be read as the PNG it is
    // and would count as a JPEG header taken.
    reader.setDecideFormatFromContent(false);
    return reader.canRead() && reader.size().isValid();
}

QByteArray encodeImage(const QImage &image, bool progressive = false, const QString &comment = QString())
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(90);
    writer.setProgressiveScanWrite(progressive);
    // The text is written into the header as a segment of its own, which gives the check something
    // to step over.
    if (!comment.isEmpty())
        writer.setText(QStringLiteral("Description"), comment);
    writer.write(image);
    return out;
}

QImage testPicture(int width, int height, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(width, height, format);
    for (int y = 0; y < height; ++y) {
        // qRgb keeps the low byte of each channel, so products past 255 wrap: x = 28 gives red 252
        // and x = 29 gives 5.
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, format == QImage::Format_Grayscale8 ? (x * 7 + y) % 256 : qRgb(x * 9, y * 5, x ^ y));
    }
    return image;
}

const QByteArray &colourJpeg()
{
    // Encoded once and handed out by reference. The helpers that damage it work on copies, so each
    // case starts from the same intact bytes.
    static const QByteArray bytes = encodeImage(testPicture(37, 21));
    return bytes;
}

// One marker segment of a JPEG. The next one begins at at + 2 + length, because the length word
// counts itself but not the two marker bytes.
struct Segment
{
    unsigned char marker;
    qsizetype at;     // of the 0xFF
    qsizetype length; // the length word's value, 0 for markers without one
};

// The marker segments of a well-formed JPEG up to and including the first scan header.
QList<Segment> jpegSegments(const QByteArray &jpeg)
{
    QList<Segment> out;
    // Skips the start marker FF D8, which has no length word.
    qsizetype at = 2;
    while (at + 4 <= jpeg.size()) {
        const auto marker = static_cast<unsigned char>(jpeg[at + 1]);
        // The length is stored high byte first. The casts matter where char is signed: for the
        // bytes 01 A2 the result is 256 + 162 = 418, while a negative A2 would set all the upper
        // bits.
        const qsizetype length = (static_cast<unsigned char>(jpeg[at + 2]) << 8) | static_cast<unsigned char>(jpeg[at + 3]);
        out.append({marker, at, length});
        // Entropy-coded data follows the scan header, and it has no length to step by, so the walk
        // ends here.
        if (marker == 0xDA)
            break;
        // A frame header with three components has length 17, so the next marker lies 19 bytes
        // further on.
        at += 2 + length;
    }
    return out;
}

Segment findSegment(const QByteArray &jpeg, unsigned char marker)
{
    // The first match wins, which matters for markers that may occur several times, such as the
    // Huffman tables at 0xC4.
    for (const Segment &s : jpegSegments(jpeg)) {
        if (s.marker == marker)
            return s;
    }
    // This marks the test as failed but does not stop it. The caller goes on with offset 0, so
    // later failures of the same case may only follow from this one.
    ADD_FAILURE() << "no marker " << int(marker);
    return {0, 0, 0};
}

// Offset just past the first scan header. A prefix of this length is the shortest that still holds
// a complete header, so the tests cut here or one byte earlier.
qsizetype headerEnd(const QByteArray &jpeg)
{
    const Segment sos = findSegment(jpeg, 0xDA);
    return sos.at + 2 + sos.length;
}

// The array is taken by value and detaches on the write, so the caller's bytes, including the
// shared colour picture, stay as they were.
QByteArray poke(QByteArray jpeg, qsizetype at, unsigned char value)
{
    jpeg[at] = char(value);
    return jpeg;
}

// Builds a two-byte word, high byte first, as JPEG stores lengths and sizes: 16 becomes 00 10 and
// 65500 becomes FF DC.
QByteArray readWord(int value)
{
    return QByteArray(1, char(value >> 8)) + char(value & 0xFF);
}

// A frame-header field of the colour picture: offset from the SOF marker.
QByteArray frameField(qsizetype offset, unsigned char value)
{
    // Counted from the marker's 0xFF, the length is at 2, the sample precision at 4, the height at
    // 5 and 6, the width at 7 and 8 and the component count at 9. From 10 on, each component takes
    // three bytes: its id, its sampling factors and its table index.
    return poke(colourJpeg(), findSegment(colourJpeg(), 0xC0).at + offset, value);
}

// Puts bytes between two intact segments. The rest of the picture is unchanged, so the inserted
// bytes alone decide whether the header still reads.
QByteArray insertBeforeFrame(const QByteArray &bytes)
{
    QByteArray jpeg = colourJpeg();
    return jpeg.insert(findSegment(jpeg, 0xC0).at, bytes);
}

// One row of the table. The bytes come from a function so that they are built while the row runs,
// under its trace; a marker that findSegment misses is then reported with the row's name.
struct Case
{
    const char *name;
    std::function<QByteArray()> bytes;
    bool reads;
};

} // namespace

TEST(JpegCheck, TableOfCases)
{
    // Two-byte fields take frameField for the first byte and poke on its result for the second,
    // since frameField starts from the intact picture. The bytes FF F0 make a width of 65520, just
    // past 65500. A count of 2 contradicts the length: three components need 8 + 3 * 3 = 17 bytes,
    // two would need 14. Literals passed with an explicit length do not depend on where a zero
    // byte falls.
    const QList<Case> cases{
        // Pictures as encoders write them.
        {"colour picture", [] { return colourJpeg(); }, true},
        {"grey picture", [] { return encodeImage(testPicture(9, 30, QImage::Format_Grayscale8)); }, true},
        {"progressive picture", [] { return encodeImage(testPicture(40, 40), true); }, true},
        {"picture with a comment", [] { return encodeImage(testPicture(8, 8), false, QStringLiteral("shop")); }, true},
        {"one pixel", [] { return encodeImage(testPicture(1, 1)); }, true},
        {"cut short inside its data", [] { return colourJpeg().left(headerEnd(colourJpeg()) + 10); }, true},
        {"header and nothing after it", [] { return colourJpeg().left(headerEnd(colourJpeg())); }, true},
        {"trailing bytes after the end", [] { return colourJpeg() + QByteArray(100, 'x'); }, true},
        {"fill bytes before a marker", [] { return insertBeforeFrame(QByteArray(5, '\xFF')); }, true},
        {"stray bytes before a marker", [] { return insertBeforeFrame("abc"); }, true},
        {"restart marker between segments", [] { return insertBeforeFrame("\xFF\xD3"); }, true},
        {"restart interval", [] { return insertBeforeFrame(QByteArray("\xFF\xDD", 2) + readWord(4) + readWord(16)); }, true},
        {"empty application segment", [] { return insertBeforeFrame(QByteArray("\xFF\xE5", 2) + readWord(2)); }, true},

        // Not a JPEG at all.
        {"zero bytes", [] { return QByteArray(); }, false},
        {"one byte", [] { return QByteArray("\xFF", 1); }, false},
        {"start marker only", [] { return QByteArray("\xFF\xD8", 2); }, false},
        {"HTML page", [] { return QByteArray("<html><body>sorry</body></html>"); }, false},
        {"1 KB of zero bytes", [] { return QByteArray(1024, '\0'); }, false},
        {"1 KB of 0xFF", [] { return QByteArray(1024, '\xFF'); }, false},
        {"PNG picture",
         [] {
             // A complete, valid picture of another format, so it can be refused only for not
             // being a JPEG.
             QByteArray out;
             QBuffer buffer(&out);
             buffer.open(QIODevice::WriteOnly);
             testPicture(4, 4).save(&buffer, "PNG");
             return out;
         },
         false},
        {"JPEG after a byte of something else", [] { return QByteArray(" ") + colourJpeg(); }, false},

        // Broken structure.
        {"header cut inside the frame header", [] { return colourJpeg().left(findSegment(colourJpeg(), 0xC0).at + 6); }, false},
        {"header cut inside the scan header", [] { return colourJpeg().left(headerEnd(colourJpeg()) - 1); }, false},
        {"second start marker", [] { return insertBeforeFrame("\xFF\xD8"); }, false},
        {"end marker before the scan", [] { return insertBeforeFrame("\xFF\xD9"); }, false},
        {"second frame header",
         [] {
             // The inserted segment is an exact copy of the real frame header, marker included, so
             // nothing but its being the second one is wrong with it.
             const Segment sof = findSegment(colourJpeg(), 0xC0);
             return insertBeforeFrame(colourJpeg().mid(sof.at, 2 + sof.length));
         },
         false},
        {"scan without a frame",
         [] {
             // The marker goes together with its whole segment, so the segments on either side
             // still join up and the missing frame is the only damage.
             const Segment sof = findSegment(colourJpeg(), 0xC0);
             return QByteArray(colourJpeg()).remove(sof.at, 2 + sof.length);
         },
         false},
        {"segment length below 2", [] { return insertBeforeFrame(QByteArray("\xFF\xE5", 2) + readWord(1)); }, false},
        {"segment longer than the bytes", [] { return colourJpeg().left(findSegment(colourJpeg(), 0xC4).at + 10); }, false},
        {"reserved marker", [] { return insertBeforeFrame(QByteArray("\xFF\xF3", 2) + readWord(2)); }, false},
        {"lossless frame", [] { return poke(colourJpeg(), findSegment(colourJpeg(), 0xC0).at + 1, 0xC3); }, false},
        {"hierarchical frame", [] { return poke(colourJpeg(), findSegment(colourJpeg(), 0xC0).at + 1, 0xC5); }, false},
        {"12-bit samples", [] { return frameField(4, 12); }, false},
        {"height 0", [] { return poke(frameField(5, 0), findSegment(colourJpeg(), 0xC0).at + 6, 0); }, false},
        {"width 0", [] { return poke(frameField(7, 0), findSegment(colourJpeg(), 0xC0).at + 8, 0); }, false},
        {"width above 65500", [] { return poke(frameField(7, 0xFF), findSegment(colourJpeg(), 0xC0).at + 8, 0xF0); }, false},
        {"no components", [] { return frameField(9, 0); }, false},
        {"component count against the length", [] { return frameField(9, 2); }, false},
        {"sampling factor 0", [] { return frameField(11, 0x01); }, false},
        {"sampling factor 5", [] { return frameField(11, 0x51); }, false},
        {"one component twice in the frame",
         [] {
             // The ids of the first two components are three bytes apart, at 10 and 13. Copying
             // one over the other leaves every length and count correct.
             const qsizetype sof = findSegment(colourJpeg(), 0xC0).at;
             return poke(colourJpeg(), sof + 13, static_cast<unsigned char>(colourJpeg()[sof + 10]));
         },
         false},
        {"scan naming a component the frame lacks",
         [] { return poke(colourJpeg(), findSegment(colourJpeg(), 0xDA).at + 5, 0x77); },
         false},
        {"scan with no components", [] { return poke(colourJpeg(), findSegment(colourJpeg(), 0xDA).at + 4, 0); }, false},
        {"scan with five components", [] { return poke(colourJpeg(), findSegment(colourJpeg(), 0xDA).at + 4, 5); }, false},
        {"quantisation table index 4", [] { return poke(colourJpeg(), findSegment(colourJpeg(), 0xDB).at + 4, 0x04); }, false},
        {"quantisation table cut short",
         [] { return insertBeforeFrame(QByteArray("\xFF\xDB", 2) + readWord(2 + 1 + 10) + QByteArray(11, '\x01')); },
         false},
        {"Huffman table index 4", [] { return poke(colourJpeg(), findSegment(colourJpeg(), 0xC4).at + 4, 0x04); }, false},
        {"Huffman table index 0x20", [] { return poke(colourJpeg(), findSegment(colourJpeg(), 0xC4).at + 4, 0x20); }, false},
        {"Huffman counts beyond the segment", [] { return poke(colourJpeg(), findSegment(colourJpeg(), 0xC4).at + 5, 0xF0); }, false},
        {"restart interval of the wrong length",
         [] { return insertBeforeFrame(QByteArray("\xFF\xDD", 2) + readWord(5) + readWord(16) + 'x'); },
         false},
        {"arithmetic conditioning with a bad index",
         [] { return insertBeforeFrame(QByteArray("\xFF\xCC", 2) + readWord(4) + "\x20\x10"); },
         false},
        {"arithmetic conditioning with bounds reversed",
         [] { return insertBeforeFrame(QByteArray("\xFF\xCC", 2) + readWord(4) + "\x00\x0F"); },
         false},
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = c.bytes();
        // Each row is judged three ways: against its own expectation, and against the reader in
        // both directions. A row that the check refuses and the reader takes is allowed, since the
        // check may be the stricter of the two.
        EXPECT_EQ(jpegHeaderReads(bytes), c.reads);
        if (!readerTakesHeader(bytes)) {
            EXPECT_FALSE(jpegHeaderReads(bytes)) << "the reader refuses these bytes";
        }
        if (c.reads) {
            EXPECT_TRUE(readerTakesHeader(bytes)) << "a picture the test takes is one the reader takes";
        }
    }
}

// Every cut of a header before the end of its scan header is refused.
TEST(JpegCheck, EveryCutHeaderIsRefused)
{
    // Baseline and progressive pictures have different frame markers, so both kinds of header are
    // cut.
    for (const QByteArray &jpeg : {colourJpeg(), encodeImage(testPicture(40, 40), true)}) {
        const qsizetype end = headerEnd(jpeg);
        // Runs from no bytes at all to one byte short of the header. Together with the acceptance
        // at end below, this fixes the limit to the exact byte.
        for (qsizetype size = 0; size < end; ++size) {
            SCOPED_TRACE(size);
            EXPECT_FALSE(jpegHeaderReads(jpeg.left(size)));
        }
        EXPECT_TRUE(jpegHeaderReads(jpeg.left(end)));
    }
}

// Damage anywhere in the header: what the reader refuses is refused. Fixed
// seed, so a failure names bytes that can be replayed.
TEST(JpegCheck, DamagedHeadersNeverPassWhatTheReaderRefuses)
{
    QRandomGenerator random(20261216);
    int refusedByReader = 0;
    int refusedByCheckAlone = 0;
    for (const QByteArray &jpeg : {colourJpeg(), encodeImage(testPicture(12, 30, QImage::Format_Grayscale8)),
                                   encodeImage(testPicture(40, 40), true)}) {
        // Damage stays within the header, since neither jpegHeaderReads nor the reader's size is
        // meant to depend on the picture data behind it.
        const qsizetype end = headerEnd(jpeg);
        for (int round = 0; round < 1500; ++round) {
            QByteArray damaged = jpeg;
            // bounded(3) gives 0 to 2, so one to three bytes are written. A position can come up
            // twice and a new value can equal the old one, so a round may change less than that,
            // or nothing.
            const int changes = 1 + int(random.bounded(3));
            for (int i = 0; i < changes; ++i)
                damaged[qsizetype(random.bounded(int(end)))] = char(random.bounded(256));
            // Only one outcome is an error: the reader refuses and the check accepts. Headers
            // refused by the check alone are counted for the printed figure and do not fail the
            // test.
            if (!readerTakesHeader(damaged)) {
                ++refusedByReader;
                EXPECT_FALSE(jpegHeaderReads(damaged)) << damaged.left(end).toHex().constData();
            } else if (!jpegHeaderReads(damaged)) {
                ++refusedByCheckAlone;
            }
        }
    }
    // Guards against an empty success: if the reader took nearly every damaged header, the
    // comparison in the loop would hardly ever run.
    EXPECT_GT(refusedByReader, 100) << "the damage reaches the reader's checks";
    // The 4500 in the text is three pictures times 1500 rounds and is written out by hand, so it
    // has to change along with either number.
    std::printf("[ figure ] of 4500 damaged headers the reader refuses %d, the check refuses %d more\n",
                refusedByReader, refusedByCheckAlone);
}

// The frame size reported is the one the frame header claims, which is what
// the decoder allocates for, whatever the data after it covers.
TEST(JpegCheck, ReportsTheFrameSizeTheHeaderClaims)
{
    // Rewrites the four size bytes, height before width: 6000 x 5000 becomes 13 88 17 70. The
    // lookup is for marker 0xC0, so it needs a baseline picture; a progressive one has another
    // frame marker.
    auto claiming = [](const QByteArray &jpeg, int width, int height) {
        const qsizetype sof = findSegment(jpeg, 0xC0).at;
        QByteArray out = jpeg;
        out.replace(sof + 5, 4, readWord(height) + readWord(width));
        return out;
    };
    struct SizeCase
    {
        const char *name;
        QByteArray bytes;
        QSize size;
    };
    const SizeCase cases[] = {
        {"colour picture", colourJpeg(), QSize(37, 21)},
        {"progressive picture", encodeImage(testPicture(40, 24), true), QSize(40, 24)},
        {"grey picture", encodeImage(testPicture(9, 30, QImage::Format_Grayscale8)), QSize(9, 30)},
        {"claims 6000 x 5000", claiming(colourJpeg(), 6000, 5000), QSize(6000, 5000)},
        {"claims 65500 x 1", claiming(colourJpeg(), 65500, 1), QSize(65500, 1)},
    };
    for (const SizeCase &c : cases) {
        SCOPED_TRACE(c.name);
        QSize size;
        // Fatal on failure, because without a header that reads there is no size to compare.
        ASSERT_TRUE(jpegHeaderReads(c.bytes, &size));
        EXPECT_EQ(size, c.size);
    }
    // A starting value that is neither the default size nor the picture's, so any write to it
    // would show.
    QSize untouched(1, 2);
    EXPECT_FALSE(jpegHeaderReads(colourJpeg().left(headerEnd(colourJpeg()) - 1), &untouched));
    EXPECT_EQ(untouched, QSize(1, 2)) << "nothing reported for bytes that do not read";
}

namespace {

// The picture with its last scan repeated until it has scans scans in all.
QByteArray withScans(const QByteArray &jpeg, int scans)
{
    // The last scan runs from the last FF DA up to the end marker, header and data together. That
    // slice is appended until the count is reached, and a new end marker closes the picture.
    // Asking for no more scans than there are leaves the bytes unchanged.
    const qsizetype last = jpeg.lastIndexOf("\xff\xda");
    const qsizetype end = jpeg.lastIndexOf("\xff\xd9");
    const int has = int(jpeg.count("\xff\xda"));
    QByteArray out = jpeg.left(end);
    for (int i = has; i < scans; ++i)
        out += jpeg.mid(last, end - last);
    return out + "\xff\xd9";
}

} // namespace

// In entropy-coded data a 0xFF byte is always followed by a stuffed zero or a
// restart marker, so every FF DA pair of a well-formed picture starts a scan:
// the count is checked against that, and the bound against its own edge.
TEST(JpegCheck, CountsScansAndRefusesMoreThanTheBound)
{
    const QByteArray progressive = encodeImage(testPicture(64, 48), true);
    const QByteArray grey = encodeImage(testPicture(33, 20, QImage::Format_Grayscale8), true);
    ASSERT_GT(progressive.count("\xff\xda"), 2) << "the encoder writes a progressive picture in several scans";
    struct ScanCase
    {
        const char *name;
        QByteArray bytes;
    };
    const ScanCase cases[] = {
        {"baseline", colourJpeg()},
        {"progressive", progressive},
        {"progressive grey", grey},
        {"40 scans", withScans(progressive, 40)},
        {"41 scans", withScans(progressive, 41)},
        {"2000 scans", withScans(progressive, 2000)},
        {"larger baseline", encodeImage(testPicture(64, 64), false)},
    };
    for (const ScanCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The expected number comes from the bytes themselves. The bound of 5000 used first lies
        // above the largest case, 2000, so there the full count must come back.
        const int expected = int(c.bytes.count("\xff\xda"));
        ASSERT_TRUE(jpegHeaderReads(c.bytes));
        EXPECT_EQ(jpegScanCount(c.bytes, 5000), expected);
        // The bound is inclusive: 40 scans are read and 41 are refused.
        EXPECT_EQ(jpegPictureReads(c.bytes, 40), expected <= 40);
        // For 41 and for 2000 scans the result is 41 alike: one more than the bound is enough to
        // tell that it was passed, without walking the rest of a long picture.
        EXPECT_EQ(jpegScanCount(c.bytes, 40), std::min(expected, 41)) << "counting stops past the bound";
    }
    EXPECT_FALSE(jpegPictureReads(colourJpeg().left(20), 40)) << "a header that does not read";
}

// What the decoder would read but at a cost out of proportion: arithmetic
// coding (sequential or progressive), and more scans times frame pixels than
// the bound. The frame header itself still reads.
TEST(JpegCheck, RefusesArithmeticCodingAndScansTimesPixelsPastTheBound)
{
    const qsizetype sof = findSegment(colourJpeg(), 0xC0).at;
    for (const unsigned char marker : {0xC9, 0xCA}) {
        SCOPED_TRACE(int(marker));
        // Only the marker byte changes. The tables and the data remain those of the Huffman-coded
        // picture, so the two functions are told apart by how they treat the frame type.
        const QByteArray arithmetic = poke(colourJpeg(), sof + 1, marker);
        EXPECT_TRUE(jpegHeaderReads(arithmetic));
        EXPECT_FALSE(jpegPictureReads(arithmetic, 40));
    }
    EXPECT_TRUE(jpegPictureReads(colourJpeg(), 40)) << "the same picture, Huffman coded";

    // 30 scans stay below the scan bound of 40, so the pixel bound alone decides the results that
    // follow.
    const QByteArray progressive = withScans(encodeImage(testPicture(64, 48), true), 30);
    // Comes to 92160. The product is the whole frame once for each scan, whatever part of the
    // picture a scan really covers.
    const qint64 cost = 30LL * 64 * 48;
    EXPECT_TRUE(jpegPictureReads(progressive, 40, nullptr, cost)) << "at the bound";
    EXPECT_FALSE(jpegPictureReads(progressive, 40, nullptr, cost - 1)) << "one pixel past it";
    EXPECT_TRUE(jpegPictureReads(progressive, 40, nullptr, 0)) << "no bound given";
}

} // namespace mirelo
