#pragma once

// The test a received picture passes before it is stored in the picture cache.

#include <QByteArrayView>
#include <QSize>

namespace mirelo {

// True when bytes read as a JPEG up to its first scan: the start-of-image
// marker, then marker segments that each fit in the bytes, with a frame header
// the JPEG decoder can take (8-bit samples, non-empty size up to 65500, 1 to 10
// components with sampling factors 1 to 4) and a scan header naming components
// of that frame. Quantisation, Huffman, arithmetic-conditioning and restart
// segments are checked as the decoder checks them while reading a header.
// It rejects everything the decoder rejects at header level, and a little
// more that no real encoder writes: frames or scans naming one component
// twice, segment lengths below 2, quantisation tables of fewer than 64
// entries. The entropy-coded data after the scan header is not looked at, so a
// picture cut short inside its data passes, as the decoder shows such a
// picture too. When it passes and frameSize is given, the frame's width and
// height (what a decoder would allocate for) are put there.
bool jpegHeaderReads(QByteArrayView bytes, QSize *frameSize = nullptr);

// The number of scans (start-of-scan markers) in bytes that pass
// jpegHeaderReads: the first one and every one found after it in the
// entropy-coded data. A progressive picture is decoded once per scan, so this
// bounds a decoder's work; counting stops at limit + 1.
int jpegScanCount(QByteArrayView bytes, int limit);

// A picture a reader may decode at a bounded cost: jpegHeaderReads, Huffman
// coded (baseline, extended or progressive; arithmetic coding is refused),
// at most maxScans scans, and scans times frame pixels at most maxScanPixels
// (0: no such bound).
bool jpegPictureReads(QByteArrayView bytes, int maxScans, QSize *frameSize = nullptr, qint64 maxScanPixels = 0);

} // namespace mirelo
