#pragma once

// The two methods of the gateway and its error answers, as XML bodies.

#include "catalogue.h"
#include "public_addresses.h"
#include "signature.h"
#include "text_util.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

struct RouterContext
{
    const Catalogue *catalogue = nullptr;
    const PublicAddresses *addresses = nullptr; // the start of every address in the answers
    QString appKey;
    QString appSecret;
};

QStringList KnownMethods();

// The whole answer of one /router/rest request: checks, then the method.
QByteArray AnswerRouterRequest(const QueryParams &params, const RouterContext &context);

QByteArray ErrorAnswer(const GatewayError &error);
QByteArray ItemsAnswer(const QueryParams &params, const RouterContext &context);
QByteArray ItemCatsAnswer(const QueryParams &params, const RouterContext &context);

// Addresses of an item's picture (on its picture host), item page and shop page.
QString PictureUrl(const PublicAddresses &addresses, const SandboxItem &item);
QString ItemPageUrl(const QString &baseUrl, const SandboxItem &item);
QString ShopPageUrl(const QString &baseUrl, const SandboxShop &shop);

// The item search of the answer: filter from the request, page of results.
struct ItemPage
{
    QList<const SandboxItem *> items; // this page's items
    int totalResults = 0;
};
ItemPage SearchPage(const Catalogue &catalogue, const ItemFilter &filter, int pageNo, int pageSize);
