#pragma once

// The addresses the sandbox writes into its answers, pages and redirects: a
// base (scheme://host:port) that may belong to a proxy in front of it, and
// optionally several picture hosts on the base's scheme and port, over which
// the items' pictures are spread as on the real platform.

#include <QString>
#include <QStringList>

namespace mirelo {

class PublicAddresses
{
public:
    PublicAddresses() = default;
    // base without a final "/"; pictureHosts empty: pictures on the base.
    PublicAddresses(const QString &base, const QStringList &pictureHosts);

    const QString &base() const { return m_base; }
    // The base of the host that serves the item's picture: host numIid mod N.
    QString pictureBase(qint64 numIid) const;

private:
    QString m_base;
    QStringList m_pictureBases;
};

// A usable --public-base: http or https, a host, an optional port, no path
// beyond "/", no query, user or fragment. Returns it without a final "/", or
// an empty text.
QString normalisedPublicBase(const QString &text);

// A usable --picture-hosts list (names or IPv4 addresses, comma-separated, no
// empty entry); empty when it is not one.
QStringList pictureHostList(const QString &text);

} // namespace mirelo
