#pragma once

// Small UTF-8 HTML pages behind the links of the items, shops and menus.
// Each returns an empty text when there is no such page.

#include "catalogue.h"
#include "public_addresses.h"

#include <QByteArray>
#include <QString>

namespace mirelo {

QByteArray itemPageHtml(const Catalogue &catalogue, const PublicAddresses &addresses, qint64 numIid);
QByteArray shopPageHtml(const Catalogue &catalogue, const PublicAddresses &addresses, qint64 shopId);
// women, men, crown, selected, games, help
QByteArray channelPageHtml(const Catalogue &catalogue, const PublicAddresses &addresses, const QString &name);
QByteArray similarPageHtml(const Catalogue &catalogue, const PublicAddresses &addresses, const QString &query);
QByteArray helpPageHtml();
// The items of one result page of a keyword search, as the client's request
// would get them, with a picture for each.
QByteArray resultsPageHtml(const Catalogue &catalogue, const PublicAddresses &addresses, const QString &keyword, int pageNo);
QByteArray notFoundPageHtml(const QString &path);

} // namespace mirelo
