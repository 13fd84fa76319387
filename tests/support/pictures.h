#pragma once

// Pictures the tests serve, cache and decode.

#include <QByteArray>

namespace mirelo {

namespace testsupport {

// A small, complete JPEG picture of width x height in one colour; the same
// bytes on every call.
QByteArray makeJpeg(int width = 16, int height = 16);

// A JPEG of about bytes bytes (a picture of noise) whose frame header claims
// width x height: the decoder allocates for the claim, the data covers a corner.
QByteArray jpegClaiming(int width, int height, int bytes = 8 * 1024);

// jpeg followed by junk up to size bytes in all: the header still reads.
QByteArray withJunkTail(const QByteArray &jpeg, qint64 size);

// A progressive JPEG of side x side pixels of one colour with the given
// number of scans in all: the encoder's own scans, then its last scan
// repeated (a few bytes each). A decoder goes over every block of the
// picture once per scan.
QByteArray progressiveJpegWithScans(int side, int scans);

} // namespace testsupport

} // namespace mirelo
