/*
 * Supplies test input: pictures encoded in memory, unencrypted entries added to an existing
 * archive, and a fixed one-pixel GIF.
 */
#include "zip_fixture.h"

#include "zip_archive.h"

#include <QBuffer>
#include <QFile>
#include <zip.h>

namespace mirelo {

namespace skintest {

QByteArray encodeImage(const QImage &image, const char *format)
{
    // The buffer writes straight into this array, which stays empty when Qt has no writer for the
    // format.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QString addPlainEntries(const QString &path, const std::map<QString, QByteArray> &entries)
{
    return testsupport::addToArchive(path, entries, ZIP_EM_NONE, {});
}

QByteArray tinyGif()
{
    return QByteArray::fromHex("47494638396101000100800000ffffff00000021f90401000000002c00000000010001000002024401003b");
}

} // namespace skintest

} // namespace mirelo
