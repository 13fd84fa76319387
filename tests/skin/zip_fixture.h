#pragma once

// Small password-protected archives made on the spot with libzip.

#include <QByteArray>
#include <QImage>
#include <QString>
#include "zip_archive.h"
#include "zip_bomb.h"
#include <map>
#include <string>

namespace mirelo {

namespace skintest {

using testsupport::writeArchive;
using testsupport::writeZipBomb;
using testsupport::ZipBomb;

QByteArray encodeImage(const QImage &image, const char *format);

// Adds the entries, unencrypted, to an existing archive. Empty on success.
QString addPlainEntries(const QString &path, const std::map<QString, QByteArray> &entries);

QByteArray tinyGif(); // 1 x 1, white

} // namespace skintest

} // namespace mirelo
