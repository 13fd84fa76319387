/*
 * Checks configured address texts and builds the bases that links and picture addresses start
 * with. The two free functions return an empty value for a text they refuse. PublicAddresses does
 * not check its input again, so it relies on a base with a scheme and no final slash.
 */
#include "public_addresses.h"

#include <QRegularExpression>
#include <QUrl>

namespace mirelo {

PublicAddresses::PublicAddresses(const QString &base, const QStringList &pictureHosts) : m_base(base)
{
    const QUrl url(base);
    const int port = url.port(-1);
    for (const QString &host : pictureHosts)
        m_pictureBases.append(url.scheme() + QStringLiteral("://") + host
                              + (port < 0 ? QString() : QLatin1Char(':') + QString::number(port)));
}

QString PublicAddresses::pictureBase(qint64 numIid) const
{
    if (m_pictureBases.isEmpty())
        return m_base;
    const qint64 count = m_pictureBases.size();
    // The remainder of a negative id is negative in C++, so count is added before the second
    // remainder. With 3 hosts, -1 gives -1, then 2, a valid index.
    return m_pictureBases.at(qsizetype(((numIid % count) + count) % count));
}

QString normalisedPublicBase(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))
        || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment()
        || (!url.path().isEmpty() && url.path() != QLatin1String("/")))
        return {};
    QString base = url.toString(QUrl::RemovePath | QUrl::FullyEncoded);
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

QStringList pictureHostList(const QString &text)
{
    // Host names and IPv4 addresses only: the port is the base's.
    static const QRegularExpression hostName(QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9.-]{0,252})$"));
    const QStringList hosts = text.split(QLatin1Char(','));
    for (const QString &host : hosts) {
        // One bad entry refuses the whole list. An empty text splits into one empty entry, which
        // fails here as well.
        if (!hostName.match(host).hasMatch())
            return {};
    }
    return hosts;
}

} // namespace mirelo
