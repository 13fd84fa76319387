#pragma once

// Test-side helpers for talking to a running sandbox: signed gateway requests
// built independently of the sandbox's code, and a reader of its XML answers.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <httplib.h>

namespace mirelo {

namespace sandboxtest {

inline const QByteArray AppKey = "21000001";
inline const QByteArray AppSecret = "mirelo-sandbox-secret";
inline const QByteArray OldTimestamp = "2010-05-01 09:05:03";

using Params = QList<QPair<QByteArray, QByteArray>>;

// The client's item search for one page: fixed filters, credit_desc, page size 40.
Params itemSearchParams(const QByteArray &keyword, int pageNo);
Params categoryParams(const QByteArray &parentCid);

// Upper-case MD5 hex of secret + the name/value pairs sorted by name ("sign" left out).
QByteArray gatewaySignature(const Params &params, const QByteArray &secret);

// "/router/rest?..." with every value percent-encoded; a "sign" pair computed
// with the secret is appended unless withSign is false.
QByteArray gatewayTarget(const Params &params, const QByteArray &secret = AppSecret, bool withSign = true);

// GET of a raw target (no further encoding by the HTTP client).
httplib::Result httpGet(quint16 port, const QByteArray &target, bool followRedirects = false);

struct Answer
{
    bool wellFormed = false;
    QString root;
    bool hasItems = false;          // a "taobaoke_items" element was there
    QList<QMap<QString, QString>> items;
    QString totalResults;
    bool hasCategories = false;     // an "item_cats" element was there
    QList<QMap<QString, QString>> categories;
    QString errorCode, errorMsg;
};

Answer readAnswer(const QByteArray &xml);

} // namespace sandboxtest

} // namespace mirelo
