#pragma once

// Small UTF-8 HTML pages behind the links of the items, shops and menus.
// Each returns an empty text when there is no such page.

#include "catalogue.h"
#include "public_addresses.h"

#include <QByteArray>
#include <QString>

QByteArray ItemPageHtml(const Catalogue &catalogue, const PublicAddresses &addresses, qint64 numIid);
QByteArray ShopPageHtml(const Catalogue &catalogue, const PublicAddresses &addresses, qint64 shopId);
// women, men, crown, selected, games, help
QByteArray ChannelPageHtml(const Catalogue &catalogue, const PublicAddresses &addresses, const QString &name);
QByteArray SimilarPageHtml(const Catalogue &catalogue, const PublicAddresses &addresses, const QString &query);
QByteArray HelpPageHtml();
// The items of one result page of a keyword search, as the client's request
// would get them, with a picture for each.
QByteArray ResultsPageHtml(const Catalogue &catalogue, const PublicAddresses &addresses, const QString &keyword, int pageNo);
QByteArray NotFoundPageHtml(const QString &path);
