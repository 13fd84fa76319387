#pragma once

// The methods of the gateway and its error answers, as XML bodies.

#include "catalogue.h"
#include "public_addresses.h"
#include "signature.h"
#include "text_util.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace mirelo {

struct RouterContext
{
    const Catalogue *catalogue = nullptr;
    const PublicAddresses *addresses = nullptr; // the start of every address in the answers
    QString appKey;
    QString appSecret;
    int priceShiftPercent = 0; // every price answered is this much lower
};

QStringList knownMethodNames();

// The whole answer of one /router/rest request: checks, then the method.
QByteArray answerRouterRequest(const QueryParams &params, const RouterContext &context);

QByteArray errorAnswer(const GatewayError &error);
QByteArray itemsAnswer(const QueryParams &params, const RouterContext &context);
QByteArray itemCatsAnswer(const QueryParams &params, const RouterContext &context);

// Addresses of an item's picture (on its picture host), item page and shop page.
QString pictureUrl(const PublicAddresses &addresses, const SandboxItem &item);
QString itemPageUrl(const QString &baseUrl, const SandboxItem &item);
QString shopPageUrl(const QString &baseUrl, const SandboxShop &shop);

// The item search of the answer: filter from the request, page of results.
struct ItemPage
{
    QList<const SandboxItem *> items; // this page's items
    int totalResults = 0;
};
ItemPage searchPage(const Catalogue &catalogue, const ItemFilter &filter, int pageNo, int pageSize);

} // namespace mirelo
