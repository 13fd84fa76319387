#pragma once

// RequestBuilder: the signed request addresses of the item search and the
// category query, with the gateway to send them to and the bounds of an
// answer. The application key, secret and nick are taken from the settings,
// decrypted at each request.

#include "client/http_fetch.h"
#include "common/search_filters.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

namespace mirelo {

class Settings;

enum QueryModeValue { QueryNone = -1, QueryKeyword = 0, QueryCategory = 1 };

class RequestBuilder
{
public:
    using Clock = std::function<QDateTime()>;

    explicit RequestBuilder(const Settings &settings);

    RequestBuilder(const RequestBuilder &) = delete;
    RequestBuilder &operator=(const RequestBuilder &) = delete;

    // The packaged gateway when set, else the built-in one; ends with "?".
    QString gatewayUrl() const;
    // The signature of the pieces with the decrypted application secret.
    QString signParams(const QStringList &pieces) const;
    // The gateway followed by the sorted pieces.
    QString buildRequestUrl(const QStringList &pieces) const;
    static QString urlEncode(const QString &text, bool spacesAsPlus);

    // "taobao.taobaoke.items.get" of one page, by keyword or by category, in
    // the filters' order and within their bounds (the default filters send
    // the fixed values of every search).
    QString buildItemSearchUrl(int mode, const QString &keyword, const QString &categoryId, int pageNo,
                               const SearchFilters &filters = SearchFilters()) const;
    // "taobao.itemcats.get" of the sub-categories of parentId.
    QString buildCategoryUrl(const QString &parentId) const;

    // The clock of the requests' timestamp (tests and the command-line tool fix it).
    void setClock(Clock clock);

    // Bounds of a gateway answer.
    const FetchOptions &answerFetch() const { return m_answerFetch; }
    void setAnswerFetch(const FetchOptions &options) { m_answerFetch = options; }

private:
    const Settings &m_settings;
    Clock m_now;
    FetchOptions m_answerFetch;
};

} // namespace mirelo
