#include "client/jpeg_check.h"

// Walks the markers as the JPEG decoder's header reader does: the same
// markers are accepted, skipped or refused, and every refusal of the decoder
// at header level is a refusal here. It replaces a header read through the
// image plugin, whose set-up per picture cost more than the transfer.

namespace mirelo {

namespace {

enum Marker : unsigned char {
    TEM = 0x01,
    SOF0 = 0xC0, // baseline
    SOF1 = 0xC1, // extended sequential
    SOF2 = 0xC2, // progressive
    DHT = 0xC4,
    SOF9 = 0xC9,  // arithmetic, sequential
    SOF10 = 0xCA, // arithmetic, progressive
    DAC = 0xCC,
    RST0 = 0xD0,
    RST7 = 0xD7,
    SOI = 0xD8,
    EOI = 0xD9,
    SOS = 0xDA,
    DQT = 0xDB,
    DNL = 0xDC,
    DRI = 0xDD,
    APP0 = 0xE0,
    APP15 = 0xEF,
    COM = 0xFE,
};

constexpr int MaxDimension = 65500;
constexpr int MaxComponents = 10;
constexpr int MaxScanComponents = 4;
constexpr int MaxSampling = 4;
constexpr int QuantTables = 4;
constexpr int HuffmanTables = 4;
constexpr int ArithmeticTables = 16;

using Byte = unsigned char;

int readWord(const Byte *at) { return (at[0] << 8) | at[1]; }

bool QuantisationTablesRead(const Byte *d, qsizetype length)
{
    while (length > 0) {
        const int precisionAndId = d[0];
        if ((precisionAndId & 0x0F) >= QuantTables)
            return false;
        const qsizetype table = 1 + ((precisionAndId >> 4) ? 128 : 64); // 16- or 8-bit entries
        if (length < table)
            return false;
        d += table;
        length -= table;
    }
    return true;
}

bool huffmanTablesRead(const Byte *d, qsizetype length)
{
    while (length > 16) {
        int index = d[0];
        if (index & 0x10)
            index -= 0x10; // an AC table
        if (index >= HuffmanTables)
            return false;
        int count = 0;
        for (int i = 1; i <= 16; ++i)
            count += d[i];
        length -= 17;
        if (count > 256 || count > length)
            return false;
        d += 17 + count;
        length -= count;
    }
    return length == 0;
}

bool conditioningRead(const Byte *d, qsizetype length)
{
    while (length > 0) {
        if (length < 2)
            return false;
        const int index = d[0];
        const int value = d[1];
        if (index >= 2 * ArithmeticTables)
            return false;
        if (index < ArithmeticTables && (value & 0x0F) > (value >> 4))
            return false; // a DC conditioning's lower bound above its upper bound
        d += 2;
        length -= 2;
    }
    return true;
}

struct Frame
{
    int width = 0;
    int height = 0;
    int components = 0;
    Byte ids[MaxComponents] = {};
    Byte marker = 0; // the start-of-frame marker: the coding
};

bool frameHeaderReads(const Byte *d, qsizetype length, Frame &frame)
{
    if (length < 6)
        return false;
    const int precision = d[0];
    const int height = readWord(d + 1);
    const int width = readWord(d + 3);
    const int components = d[5];
    if (height <= 0 || width <= 0 || components <= 0 || height > MaxDimension || width > MaxDimension)
        return false;
    if (precision != 8 || components > MaxComponents || length != 6 + 3 * qsizetype(components))
        return false;
    for (int c = 0; c < components; ++c) {
        const Byte *component = d + 6 + 3 * c;
        const int h = component[1] >> 4;
        const int v = component[1] & 0x0F;
        if (h < 1 || h > MaxSampling || v < 1 || v > MaxSampling)
            return false;
        for (int earlier = 0; earlier < c; ++earlier) {
            if (frame.ids[earlier] == component[0])
                return false;
        }
        frame.ids[c] = component[0];
    }
    frame.components = components;
    frame.width = width;
    frame.height = height;
    return true;
}

bool scanHeaderReads(const Byte *d, qsizetype length, const Frame &frame)
{
    if (length < 1)
        return false;
    const int components = d[0];
    if (components < 1 || components > MaxScanComponents || length != 4 + 2 * qsizetype(components))
        return false;
    for (int c = 0; c < components; ++c) {
        const Byte id = d[1 + 2 * c];
        bool inFrame = false;
        for (int f = 0; f < frame.components; ++f)
            inFrame = inFrame || frame.ids[f] == id;
        if (!inFrame)
            return false;
        for (int earlier = 0; earlier < c; ++earlier) {
            if (d[1 + 2 * earlier] == id)
                return false;
        }
    }
    return true;
}

} // namespace

namespace {

bool headerReads(QByteArrayView bytes, Frame &frame)
{
    const auto *p = reinterpret_cast<const Byte *>(bytes.data());
    const qsizetype n = bytes.size();
    if (n < 2 || p[0] != 0xFF || p[1] != SOI)
        return false;

    bool haveFrame = false;
    qsizetype at = 2;
    for (;;) {
        // The next marker. Like the decoder, pass over stray bytes and
        // stuffed zeros (0xFF 0x00) before it, and over fill bytes (0xFF).
        Byte marker = 0;
        while (marker == 0) {
            while (at < n && p[at] != 0xFF)
                ++at;
            while (at < n && p[at] == 0xFF)
                ++at;
            if (at >= n)
                return false; // the header ends before the first scan
            marker = p[at++];
        }

        if (marker == TEM || (marker >= RST0 && marker <= RST7))
            continue; // markers without a segment
        if (marker == SOI || marker == EOI)
            return false; // a second start, or an end before any scan

        const bool known = marker == SOF0 || marker == SOF1 || marker == SOF2 || marker == SOF9 || marker == SOF10 ||
                           marker == DHT || marker == DAC || marker == SOS || marker == DQT || marker == DNL ||
                           marker == DRI || (marker >= APP0 && marker <= APP15) || marker == COM;
        if (!known)
            return false; // other frame types (lossless, hierarchical) and reserved markers

        if (n - at < 2)
            return false;
        const int length = readWord(p + at);
        if (length < 2 || n - at < length)
            return false; // a segment cut off by the end of the bytes
        const Byte *segment = p + at + 2;
        const qsizetype payload = length - 2;
        at += length;

        switch (marker) {
        case SOF0:
        case SOF1:
        case SOF2:
        case SOF9:
        case SOF10:
            if (haveFrame || !frameHeaderReads(segment, payload, frame))
                return false;
            frame.marker = marker;
            haveFrame = true;
            break;
        case SOS:
            return haveFrame && scanHeaderReads(segment, payload, frame);
        case DQT:
            if (!QuantisationTablesRead(segment, payload))
                return false;
            break;
        case DHT:
            if (!huffmanTablesRead(segment, payload))
                return false;
            break;
        case DAC:
            if (!conditioningRead(segment, payload))
                return false;
            break;
        case DRI:
            if (payload != 2)
                return false;
            break;
        default:
            break; // application data, comments, DNL: skipped
        }
    }
}

} // namespace

bool jpegHeaderReads(QByteArrayView bytes, QSize *frameSize)
{
    Frame frame;
    if (!headerReads(bytes, frame))
        return false;
    if (frameSize)
        *frameSize = QSize(frame.width, frame.height);
    return true;
}

int jpegScanCount(QByteArrayView bytes, int limit)
{
    const auto *p = reinterpret_cast<const Byte *>(bytes.data());
    const qsizetype n = bytes.size();
    int scans = 0;
    qsizetype at = 2;
    while (at + 1 < n && scans <= limit) {
        if (p[at] != 0xFF) {
            ++at;
            continue;
        }
        const Byte marker = p[at + 1];
        if (marker == 0x00 || marker == 0xFF || marker == TEM || (marker >= RST0 && marker <= RST7)) {
            at += marker == 0xFF ? 1 : 2; // stuffed zero, fill byte, restart marker: inside the data
            continue;
        }
        if (marker == EOI)
            break;
        if (n - at < 4)
            break;
        if (marker == SOS)
            ++scans;
        // Every other marker here has a segment: skip it whole.
        at += 2 + readWord(p + at + 2);
    }
    return scans;
}

bool jpegPictureReads(QByteArrayView bytes, int maxScans, QSize *frameSize, qint64 maxScanPixels)
{
    Frame frame;
    if (!headerReads(bytes, frame))
        return false;
    // Arithmetic decoding costs several times what Huffman decoding does, and
    // no picture host sends it: refused whatever its size.
    if (frame.marker != SOF0 && frame.marker != SOF1 && frame.marker != SOF2)
        return false;
    const int scans = jpegScanCount(bytes, maxScans);
    if (scans > maxScans)
        return false;
    // Every scan of a progressive picture walks the whole frame again.
    if (maxScanPixels > 0 && qint64(scans) * frame.width * frame.height > maxScanPixels)
        return false;
    if (frameSize)
        *frameSize = QSize(frame.width, frame.height);
    return true;
}

} // namespace mirelo
