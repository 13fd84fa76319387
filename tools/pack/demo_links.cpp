#include "demo_links.h"

#include "cipher/cipher.h"
#include "protected_keys.h"

#include <QRegularExpression>

namespace mirelo {

namespace {

// "http://127.0.0.1:PORT" of a sandbox gateway address, else empty.
QByteArray sandboxOrigin(const QByteArray &gateway)
{
    static const QRegularExpression sandbox(QStringLiteral("^(http://127\\.0\\.0\\.1:\\d{1,5})/router/rest\\??$"));
    const QRegularExpressionMatch match = sandbox.match(QString::fromUtf8(gateway));
    return match.hasMatch() ? match.captured(1).toUtf8() : QByteArray();
}

QByteArray settingValueOf(const IniEntries &settings, const QByteArray &key)
{
    for (const auto &[name, value] : settings)
        if (name.compare(key, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

} // namespace

void moveDemoLinks(IniEntries &settings, const QByteArray &newGateway)
{
    const QByteArray from = sandboxOrigin(settingValueOf(settings, "Gateway"));
    const QByteArray to = sandboxOrigin(newGateway);
    if (from.isEmpty() || to.isEmpty() || from == to)
        return;
    const QByteArray prefix = from + '/';
    for (auto &[key, value] : settings) {
        if (key.compare("Gateway", Qt::CaseInsensitive) == 0)
            continue;
        const bool isProtected = isProtectedKey(key);
        QByteArray plain = value;
        if (isProtected) {
            try {
                plain = cipherString(value, buildCipherKey().data(), false);
            } catch (const std::exception &) {
                continue; // not a value of ours: left as it is
            }
        }
        if (!plain.startsWith(prefix))
            continue;
        plain.replace(0, from.size(), to);
        value = isProtected ? cipherString(plain, buildCipherKey().data(), true) : plain;
    }
}

} // namespace mirelo
