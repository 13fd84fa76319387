#pragma once

// Writes static and animated GIF files with giflib. Qt has no GIF writer, so
// the frames are reduced here to one shared palette built from the colours
// the frames actually use (popularity of 5-bit-per-channel bins, ties broken
// by bin number so the result never varies between runs).

#include <QImage>
#include <QList>
#include <QString>

namespace mirelo {

namespace skingen {

struct GifFrame
{
    QImage image;      // any format; alpha below the threshold becomes transparent
    int delayCs = 0;   // delay after this frame, in hundredths of a second
};

struct GifOptions
{
    bool transparent = false; // reserve a transparent palette index
    bool loop = false;        // NETSCAPE2.0 extension, endless loop
    int alphaThreshold = 110; // pixels with less alpha are transparent
};

// Returns false and fills error when the file cannot be written or the
// frames are empty or of different sizes.
bool writeGif(const QString &path, const QList<GifFrame> &frames, const GifOptions &options,
              QString *error = nullptr);

} // namespace skingen

} // namespace mirelo
