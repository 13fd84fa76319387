/*
 * Hashes bytes with Qt's MD5 and writes each digest byte as two hex digits.
 */
#include "client/md5.h"

#include <QCryptographicHash>

namespace mirelo {

QString md5Hex(const QByteArray &bytes)
{
    static const char16_t hex[] = u"0123456789ABCDEF";
    const QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Md5);
    QString out(digest.size() * 2, Qt::Uninitialized);
    QChar *at = out.data();
    for (const char c : digest) {
        // Unsigned, so b >> 4 cannot index below zero: 0xA7 gives 10 and 7, "A7".
        const auto b = static_cast<unsigned char>(c);
        *at++ = hex[b >> 4];
        *at++ = hex[b & 0x0F];
    }
    return out;
}

} // namespace mirelo
