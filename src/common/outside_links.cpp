#include "outside_links.h"

#include <QDesktopServices>

namespace {

AddressOpener &currentOpener()
{
    static AddressOpener opener;
    return opener;
}

} // namespace

AddressOpener setAddressOpener(AddressOpener opener)
{
    AddressOpener previous = std::move(currentOpener());
    currentOpener() = std::move(opener);
    return previous;
}

bool isWebAddress(const QString &address)
{
    const QUrl url(address.trimmed(), QUrl::TolerantMode);
    if (!url.isValid() || url.isRelative())
        return false;
    const QString scheme = url.scheme().toLower();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

bool openAddress(const QString &address)
{
    if (!isWebAddress(address))
        return false;
    const QUrl url(address.trimmed(), QUrl::TolerantMode);
    if (const AddressOpener &opener = currentOpener())
        opener(url);
    else
        QDesktopServices::openUrl(url);
    return true;
}
