#pragma once

// The gateway's checks of a request: method, application key and signature.

#include "text_util.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace mirelo {

struct GatewayError
{
    int code = 0;
    QString msg;
};

// Upper-case MD5 hex of secret + every parameter but "sign", sorted by name
// (byte order, stable for repeated names), as name directly followed by value.
QString signatureOf(const QueryParams &params, const QByteArray &secret);

// The first failing check, in the gateway's order: missing method (21),
// unknown method (22), missing app_key (28), unknown app_key (29), missing or
// wrong sign (25). Timestamps are not checked, so old requests are accepted.
std::optional<GatewayError> checkRequest(const QueryParams &params, const QStringList &knownMethods,
                                         const QString &appKey, const QString &appSecret);

} // namespace mirelo
