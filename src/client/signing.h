#pragma once

// Signed request addresses of the open platform. A request is an ordered list
// of parameter pieces: "app_key=..." first, every other piece "&name=value".

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace mirelo {

// Ascending order by the platform's rule ("&" counts as "Z#", case-insensitive),
// with the exchange order of the original client; equal pieces never swap.
void sortParams(QStringList &pieces);

// Comparison used by sortParams: negative, zero or positive.
int compareParams(const QString &a, const QString &b);

// The signature of the pieces with the decrypted application secret: MD5 hex of
// secret + the sorted signed forms (name directly followed by value). Works on
// a copy; the sign piece contributes nothing.
QString signParams(const QStringList &pieces, const QByteArray &secret);

// gatewayUrl followed by the sorted pieces, joined as they are (nothing encoded).
QString buildRequestUrl(const QString &gatewayUrl, const QStringList &pieces);

// Every byte of the UTF-8 text percent-encoded; a space becomes "+" or "%20".
QString urlEncode(const QString &text, bool spacesAsPlus);

// The gateway of the open platform, used unless a packaged setting replaces it.
inline const char *const DefaultGatewayUrl = "http://gw.api.taobao.com/router/rest?";

} // namespace mirelo
