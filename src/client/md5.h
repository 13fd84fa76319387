#pragma once

#include <QByteArray>
#include <QString>

namespace mirelo {

// MD5 digest (RFC 1321) of the bytes as 32 upper-case hexadecimal digits.
QString md5Hex(const QByteArray &bytes);

} // namespace mirelo
