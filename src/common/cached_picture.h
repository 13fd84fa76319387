#pragma once

// Reading a picture cache file within the bounds a fresh picture meets, so
// that a file that would not be stored today (an old one, or one put there by
// hand) cannot make its reader decode more than a sane item picture.

#include "client/picture_limits.h"

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

namespace mirelo {

// The picture in the regular file at path (a symlink is not followed), when the
// file holds at most limits.maxPictureBytes and its header names a size of at
// most limits.maxPictureSide a side; a null image otherwise or when it does not
// decode. format nullptr: decided from the content. scaledTo valid: decoded
// straight to that size (the whole picture). clip valid: only that part, in the
// picture's own coordinates, at scale 1.
QImage readCachedPicture(const QString &path, const PictureFetchLimits &limits, const char *format,
                         const QSize &scaledTo = QSize(), const QRect &clip = QRect());

} // namespace mirelo
