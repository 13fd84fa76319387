#include "common/outside_links.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace mirelo {

namespace {

AddressOpener &currentOpener()
{
    static AddressOpener opener;
    return opener;
}

// QUrl keeps an address only in its normal form, where "%61" has become "a",
// and QDesktopServices hands on that form. The desktop's opener is given the
// text itself, as one argument and without a shell; Qt's way is left for
// systems without one.
void openInDesktopBrowser(const QString &address)
{
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (!opener.isEmpty() && QProcess::startDetached(opener, {address}))
        return;
    QDesktopServices::openUrl(QUrl(address, QUrl::TolerantMode));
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
    const QString text = address.trimmed();
    if (const AddressOpener &opener = currentOpener())
        opener(text);
    else
        openInDesktopBrowser(text);
    return true;
}

} // namespace mirelo
