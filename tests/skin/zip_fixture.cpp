#include "zip_fixture.h"

#include "zip_archive.h"

#include <QBuffer>
#include <QFile>
#include <zip.h>

namespace skintest {

QByteArray Encode(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QString AddPlainEntries(const QString &path, const std::map<QString, QByteArray> &entries)
{
    return testsupport::AddToArchive(path, entries, ZIP_EM_NONE, {});
}

QByteArray TinyGif()
{
    return QByteArray::fromHex("47494638396101000100800000ffffff00000021f90401000000002c00000000010001000002024401003b");
}

} // namespace skintest
