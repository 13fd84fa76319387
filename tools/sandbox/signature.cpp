/*
 * Decides whether a gateway request is accepted. checkRequest() tests the method, the application
 * key and the signature in turn and returns the first error, or nothing when all pass. The
 * signature is recomputed by signatureOf() from the same decoded parameters and compared.
 */
#include "signature.h"

#include <QCryptographicHash>
#include <algorithm>

namespace mirelo {

QString signatureOf(const QueryParams &params, const QByteArray &secret)
{
    QueryParams sorted;
    // Every copy of a repeated name is signed, although paramValue() reads only the first.
    for (const auto &param : params)
        if (param.first != "sign")
            sorted.append(param);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    // With secret "s" and the parameters b=2, a=1 and sign=X, the hashed text is "sa1b2".
    QByteArray text = secret;
    for (const auto &param : sorted)
        text += param.first + param.second;
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex().toUpper());
}

std::optional<GatewayError> checkRequest(const QueryParams &params, const QStringList &knownMethods,
                                         const QString &appKey, const QString &appSecret)
{
    const QByteArray method = paramValue(params, "method");
    if (method.isEmpty())
        return GatewayError{21, QStringLiteral("Missing Method")};
    if (!knownMethods.contains(QString::fromUtf8(method)))
        return GatewayError{22, QStringLiteral("Invalid Method")};
    const QByteArray key = paramValue(params, "app_key");
    if (key.isEmpty())
        return GatewayError{28, QStringLiteral("Missing App Key")};
    if (key != appKey.toUtf8())
        return GatewayError{29, QStringLiteral("Invalid App Key")};
    const QByteArray sign = paramValue(params, "sign");
    // The comparison is exact, so a correct signature sent in lower-case hex is refused.
    if (sign.isEmpty() || QString::fromLatin1(sign) != signatureOf(params, appSecret.toUtf8()))
        return GatewayError{25, QStringLiteral("Invalid Signature")};
    return std::nullopt;
}

} // namespace mirelo
