#pragma once

// Decoding a picture for a row, with a bound on the work: the bytes must pass
// the JPEG test with at most limits.maxScans scans and a frame of at most
// limits.maxPictureSide a side before anything is decoded, and a decode that
// takes longer than limits.decodeBudgetMs is dropped.

#include "client/picture_limits.h"

#include <QByteArray>
#include <QImage>
#include <QSize>

namespace mirelo {

// The picture decoded straight to scaledTo (when valid), or a null image.
QImage decodePicture(const QByteArray &bytes, const PictureFetchLimits &limits, const QSize &scaledTo);

// The same for a cache file: the regular file at path (never through a
// symbolic link), of at most limits.maxPictureBytes.
QImage decodePictureFile(const QString &path, const PictureFetchLimits &limits, const QSize &scaledTo);

} // namespace mirelo
