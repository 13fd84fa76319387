#pragma once

// BrowseSession: what the item list shows and how the browse commands change
// it. It holds the browse state (last keyword, last category, query mode, page
// number, the last recorded request) and answers each command with the step
// the window takes next: load a request, show a bound message, list the
// favourites, or nothing. It does no I/O and knows no widget; the window turns
// user input into calls and the steps into loads and widgets.

#include "common/app_services.h"
#include "common/search_filters.h"

#include <QString>
#include <optional>

namespace mirelo {

struct BrowseStep
{
    enum class Kind {
        Nothing,        // the command changes nothing on show
        LoadPage,       // fetch `address` and show its items in place of the list
        ShowMessage,    // show `message` in a message box; nothing is loaded
        ListFavourites, // empty the list and the listed ids, then list the stored favourites
    };
    Kind kind = Kind::Nothing;
    QString address;
    QString message;
    // After the page: ask for the children of this category (the start-up's top level).
    std::optional<QString> categoriesAfter;
};

class BrowseSession
{
public:
    static constexpr int FirstPage = 1;
    static constexpr int LastPage = 99; // the last page of an answer that does not say how many it found
    static constexpr int PageSize = 40;

    // Requests are built by services (buildItemSearchUrl); the start keyword is
    // its packaged KeyWord. services must outlive the session.
    explicit BrowseSession(const AppServices &services);

    // ---- commands. A request that cannot be built (a protected setting that
    // does not decode) throws out of the command; what the command changed
    // before the request was built stays changed and the recorded request keeps
    // its value.

    // The search box's text as typed: empty does nothing; else a keyword query
    // of the text without leading and trailing blanks and control characters,
    // from page 1.
    BrowseStep search(const QString &typedText);
    // The second press of a double-click on a category: its page 1.
    BrowseStep openCategory(const QString &cid);
    BrowseStep previousPage(); // "第一页" on the first page
    BrowseStep nextPage();     // "最后一页" on the last page
    // The page chooser closed on the entry with this text (also the one already
    // selected): that page again; a text that is not a page number gives page 1.
    BrowseStep choosePage(const QString &entryText);
    BrowseStep showFavourites();
    BrowseStep backToResults();
    // Page 1 of the packaged keyword; nothing of the session changes.
    BrowseStep home();
    // The start-up timer fired: page 1 of the start keyword, then the top-level
    // categories; nothing of the session changes.
    BrowseStep startUp();
    // The list on show loaded again: the favourites while they are listed,
    // else the start list while it is on show, else the page of the last
    // query, each with a request made now. Nothing when nothing was loaded.
    BrowseStep reload();
    // The order or the bounds changed: the list on show comes again from its
    // page 1 (the recorded query, or the start list); while the favourites are
    // listed the recorded query's page 1 waits for the way back to the
    // results. Bounds that cannot be sent throw, and nothing changes.
    BrowseStep setFilters(const SearchFilters &filters);
    // The filters of the last run, before anything is loaded.
    void presetFilters(const SearchFilters &filters) { m_filters = filters; }
    // A page of the list on show was answered with this total (-1: the
    // answer did not say); only the recorded query's pages count.
    void pageAnswered(qint64 totalResults);

    // The window's first show: true once, when the start-up load is to be scheduled.
    bool takeFirstShow();
    // A press on any sort button: true when the rows are now to be sorted
    // ascending. The four buttons share one flag, so presses alternate
    // descending, ascending, ... whichever button is pressed.
    bool toggleSortAscending();

    // ---- state
    QString keyword() const { return m_keyword; }
    QString categoryId() const { return m_categoryId; }
    QueryModeValue queryMode() const { return m_queryMode; }
    int pageNo() const { return m_pageNo; } // the chooser shows this page
    QString currentRequest() const { return m_currentRequest; }
    bool pagingEnabled() const { return m_pagingEnabled; }
    // The back-to-results button is offered (shown since the favourites were listed).
    bool backToResultsOffered() const { return m_backToResultsOffered; }
    const SearchFilters &filters() const { return m_filters; }
    // How many goods the recorded query found; -1 while no answer said.
    qint64 totalResults() const { return m_totalResults; }
    // The last page there is: the pages the total fills, at least 1 and at
    // most 99; 99 while the total is not known.
    int lastPage() const;

private:
    BrowseStep requestPage(int pageNo);
    BrowseStep record(const QString &request);
    QString keywordRequest(const QString &keyword, int pageNo) const;
    QString categoryRequest(const QString &cid, int pageNo) const;
    // The recorded query again from page 1, recorded but not loaded.
    void restartQuery();

    const AppServices &m_services;
    QString m_keyword;
    QString m_categoryId;
    QueryModeValue m_queryMode = QueryNone;
    int m_pageNo = FirstPage;
    QString m_currentRequest;
    bool m_pagingEnabled = false;
    bool m_backToResultsOffered = false;
    bool m_firstShow = true;
    bool m_sortFlag = false;
    // What the last load put in the list, for reload().
    enum class Listing { Nothing, StartList, Query, Favourites };
    Listing m_listing = Listing::Nothing;
    QString m_startListKeyword;
    SearchFilters m_filters;
    qint64 m_totalResults = -1;
};

} // namespace mirelo
