#pragma once

// Bounds of one item picture (the platform's are 310 x 310, tens of KB), and
// the names its cache file may take.

#include <QString>

namespace mirelo {

struct PictureFetchLimits
{
    long connectTimeoutMs = 15000;
    long stallTimeoutMs = 30000;
    long totalTimeoutMs = 30000; // the whole picture, however slowly it arrives
    qint64 maxPictureBytes = 1024 * 1024;
    int maxPictureSide = 2000; // a header claiming a wider or taller frame is refused
    // A progressive picture is decoded once per scan: real encoders write about
    // ten, a picture made to stall its decoder thousands.
    int maxScans = 40;
    // And every scan walks the whole frame: scans times frame pixels is
    // bounded too, so that a page of pictures made to be slow to decode
    // costs little.
    qint64 maxScanPixels = 16LL * 1000 * 1000;
    // Decoding one picture may take this long; a longer one is abandoned.
    long decodeBudgetMs = 500;
    // Certificates (PEM) trusted for https picture hosts instead of the
    // system's; empty: the system's. For a host of the user's own making.
    QString certificateFile;
};

// The cache file of an item: tempPath + id + ".jpg". Empty when the id is not
// safe as a file name (only ASCII letters, digits, "-" and "_" are accepted).
QString pictureCacheFile(const QString &tempPath, const QString &id);
bool isSafeCacheId(const QString &id);

} // namespace mirelo
