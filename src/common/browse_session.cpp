/*
 * Query commands build their request with the current filters and pass it through record(), which
 * stores it and marks the list as a query's; page moves rebuild from the stored mode, keyword or
 * category. The start list and the favourites bypass record(), so the last query's request, page
 * and total survive underneath them for backToResults(). Totals from pageAnswered() feed
 * lastPage(), which bounds nextPage() and choosePage(). State is shared without locking, so calls
 * are expected one after another.
 */
#include "common/browse_session.h"

#include "cipher/exception.h"

#include <QCoreApplication>
#include <algorithm>

namespace mirelo {

namespace {

// Leading and trailing blanks and control characters.
QString trimmedText(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    // Only codes up to 32 count as blank, so an ideographic space (U+3000) stays part of the
    // keyword.
    while (start < end && text.at(start).unicode() <= 32)
        ++start;
    // Stopping at start keeps the length from going negative: a text of blanks alone ends with
    // start == end and gives an empty string.
    while (end > start && text.at(end - 1).unicode() <= 32)
        --end;
    return text.mid(start, end - start);
}

BrowseStep loadStep(const QString &address)
{
    BrowseStep step;
    step.kind = BrowseStep::Kind::LoadPage;
    step.address = address;
    return step;
}

BrowseStep messageStep(const QString &message)
{
    BrowseStep step;
    step.kind = BrowseStep::Kind::ShowMessage;
    step.message = message;
    return step;
}

} // namespace

BrowseSession::BrowseSession(const AppServices &services)
    : m_services(services)
    , m_keyword(services.settings().keyword())
{
}

QString BrowseSession::keywordRequest(const QString &keyword, int pageNo) const
{
    return m_services.requests().buildItemSearchUrl(QueryKeyword, keyword, QStringLiteral("0"), pageNo, m_filters);
}

QString BrowseSession::categoryRequest(const QString &cid, int pageNo) const
{
    return m_services.requests().buildItemSearchUrl(QueryCategory, QString(), cid, pageNo, m_filters);
}

// The request arrives already built, so a builder that throws leaves the list kind and the
// recorded request untouched.
BrowseStep BrowseSession::record(const QString &request)
{
    m_listing = Listing::Query;
    m_currentRequest = request;
    return loadStep(request);
}

BrowseStep BrowseSession::search(const QString &typedText)
{
    if (typedText.isEmpty()) // tested before trimming: blanks alone search for an empty keyword
        return {};
    m_keyword = trimmedText(typedText);
    m_queryMode = QueryKeyword;
    // A new query counts its pages from 1 again, so "next" shows its page 2.
    m_pageNo = FirstPage;
    // The old query's total must not bound the new one: -1 lets lastPage() answer 99 until
    // pageAnswered() brings a count.
    m_totalResults = -1;
    BrowseStep step = record(keywordRequest(m_keyword, FirstPage));
    // Reached only once the request was built; when building throws, paging stays as it was.
    m_pagingEnabled = true;
    return step;
}

BrowseStep BrowseSession::openCategory(const QString &cid)
{
    m_pagingEnabled = true;
    m_queryMode = QueryCategory;
    m_categoryId = cid;
    m_pageNo = FirstPage;
    m_totalResults = -1;
    return record(categoryRequest(cid, FirstPage));
}

// Does not check pageNo, so callers bring it into range first. The request is built anew and
// therefore carries the filters of this moment.
BrowseStep BrowseSession::requestPage(int pageNo)
{
    if (m_queryMode == QueryKeyword)
        return record(keywordRequest(m_keyword, pageNo));
    if (m_queryMode == QueryCategory)
        return record(categoryRequest(m_categoryId, pageNo));
    return {}; // nothing recorded yet: there is no query to page through
}

BrowseStep BrowseSession::previousPage()
{
    if (m_pageNo == FirstPage)
        return messageStep(QCoreApplication::translate("BrowseSession", "第一页"));
    --m_pageNo;
    return requestPage(m_pageNo);
}

BrowseStep BrowseSession::nextPage()
{
    // Compared with >= because a later answer can shrink the total: on page 5, a total of 100
    // makes page 3 the last.
    if (m_pageNo >= lastPage())
        return messageStep(QCoreApplication::translate("BrowseSession", "最后一页"));
    ++m_pageNo;
    return requestPage(m_pageNo);
}

BrowseStep BrowseSession::choosePage(const QString &entryText)
{
    bool ok = false;
    // With a total of 100 the last page is 3, so "3" is taken, while "4" and "abc" both lead to
    // page 1.
    const int page = entryText.toInt(&ok, 10);
    // The chooser only holds the pages there are; anything else would break the bounds of previous and next.
    m_pageNo = ok && page >= FirstPage && page <= lastPage() ? page : FirstPage;
    return requestPage(m_pageNo);
}

// Query mode, page number and recorded request are left alone, which is what lets backToResults()
// restore them.
BrowseStep BrowseSession::showFavourites()
{
    m_backToResultsOffered = true;
    m_pagingEnabled = false;
    m_listing = Listing::Favourites;
    BrowseStep step;
    step.kind = BrowseStep::Kind::ListFavourites;
    return step;
}

BrowseStep BrowseSession::backToResults()
{
    if (m_currentRequest.isEmpty()) {
        // No result page was recorded yet: the start list again, and the
        // paging bar stays off since there is no query to page through.
        BrowseStep step = home();
        m_backToResultsOffered = false;
        return step;
    }
    m_pagingEnabled = true;
    m_backToResultsOffered = false;
    m_listing = Listing::Query;
    // The stored request is sent as it stands; setFilters() has already renewed it if the filters
    // changed while the favourites were listed.
    return loadStep(m_currentRequest);
}

BrowseStep BrowseSession::home()
{
    const QString keyword = m_services.settings().keyword();
    BrowseStep step = loadStep(keywordRequest(keyword, FirstPage));
    // Marking the start list makes pageAnswered() ignore its total, which would otherwise bound
    // the pages of the recorded query.
    m_listing = Listing::StartList;
    m_startListKeyword = keyword;
    return step;
}

BrowseStep BrowseSession::startUp()
{
    BrowseStep step = loadStep(keywordRequest(m_keyword, FirstPage));
    step.categoriesAfter = QStringLiteral("0");
    m_listing = Listing::StartList;
    m_startListKeyword = m_keyword;
    return step;
}

BrowseStep BrowseSession::reload()
{
    switch (m_listing) {
    case Listing::Nothing:
        break;
    case Listing::StartList:
        return loadStep(keywordRequest(m_startListKeyword, FirstPage));
    case Listing::Query:
        return requestPage(m_pageNo);
    case Listing::Favourites:
        return showFavourites();
    }
    return {};
}

void BrowseSession::restartQuery()
{
    if (m_queryMode != QueryKeyword && m_queryMode != QueryCategory)
        return;
    // Built before anything changes: a request that cannot be built keeps the old one.
    const QString request = m_queryMode == QueryKeyword ? keywordRequest(m_keyword, FirstPage)
                                                        : categoryRequest(m_categoryId, FirstPage);
    m_pageNo = FirstPage;
    m_totalResults = -1;
    m_currentRequest = request;
}

BrowseStep BrowseSession::setFilters(const SearchFilters &filters)
{
    if (filters.hasBounds()) {
        const QString problem = filters.problem();
        if (!problem.isEmpty())
            throw Exception(problem);
    }
    // Assigned before restartQuery(), because the request builders read m_filters.
    m_filters = filters;
    restartQuery();
    switch (m_listing) {
    case Listing::Nothing:
    case Listing::Favourites:
        break;
    case Listing::StartList:
        return loadStep(keywordRequest(m_startListKeyword, FirstPage));
    case Listing::Query:
        return loadStep(m_currentRequest);
    }
    return {};
}

void BrowseSession::pageAnswered(qint64 totalResults)
{
    if (m_listing == Listing::Query)
        m_totalResults = totalResults;
}

int BrowseSession::lastPage() const
{
    if (m_totalResults < 0)
        return LastPage;
    // Rounds up: 80 goods give 119 / 40 = 2 pages, 81 give 120 / 40 = 3. A total of 0 gives 0
    // pages, raised to 1 by the clamp, which also runs before the narrowing to int.
    const qint64 pages = (m_totalResults + PageSize - 1) / PageSize;
    return int(std::clamp<qint64>(pages, FirstPage, LastPage));
}

bool BrowseSession::takeFirstShow()
{
    const bool first = m_firstShow;
    m_firstShow = false;
    return first;
}

bool BrowseSession::toggleSortAscending()
{
    m_sortFlag = !m_sortFlag;
    return !m_sortFlag; // the flag set means largest first
}

} // namespace mirelo
