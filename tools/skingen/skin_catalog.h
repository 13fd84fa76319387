#pragma once

// Every picture entry of the default skin, drawn in memory, and the writing
// of them into a folder under their entry names with extensions.

#include "gif_writer.h"

#include <QList>
#include <QString>

namespace mirelo {

namespace skingen {

enum class PictureKind { Bmp, Jpeg, Png, Gif };

struct SkinPicture
{
    QString fileName;       // entry name with extension, e.g. "xb_vz_1.bmp"
    PictureKind kind;
    QList<GifFrame> frames; // one frame for everything but animations
    GifOptions gif;         // used for GIF entries only
};

QList<SkinPicture> drawSkin();

// Writes each picture into dir (which must exist). Output is byte-for-byte
// the same on every run: fixed JPEG quality, no timestamps.
bool writeSkin(const QString &dir, const QList<SkinPicture> &pictures, QString *error);

// An overview of the pictures written into dir, for looking at the skin.
QImage contactSheet(const QString &dir, const QList<SkinPicture> &pictures);

} // namespace skingen

} // namespace mirelo
