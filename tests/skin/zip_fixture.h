#pragma once

// Small password-protected archives made on the spot with libzip.

#include <QByteArray>
#include <QImage>
#include <QString>
#include "zip_archive.h"
#include <map>
#include <string>

namespace skintest {

using testsupport::WriteArchive;

QByteArray Encode(const QImage &image, const char *format);
QByteArray TinyGif(); // 1 x 1, white

} // namespace skintest
