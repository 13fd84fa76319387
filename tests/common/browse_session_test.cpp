// The browse session's commands: which request each one produces, the paging
// bounds' messages, and the state each leaves (query mode, page, recorded
// request, paging bar, back-to-results button).

#include "cipher/cipher.h"
#include "common/browse_session.h"
#include "common_fixture.h"

#include <QUrl>
#include <cctype>
#include <QUrlQuery>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace mirelo {

using namespace commontest;

namespace {

// Drives a BrowseSession through sequences of commands and checks both the step a command returns
// and the state it leaves. A row of Cases names the commands to run first, the command under test
// and the expected result; run turns a Command into the matching session call, and
// CommandGivesItsStepAndState compares the outcome with the row. The addresses of the steps are
// parsed as text. The BrowseSessionRules tests share the fixture and cover what does not fit a
// row: totals, filters, encoding and requests that cannot be built.
struct Command
{
    enum Op { Search, OpenCategory, Previous, Next, Choose, Favourites, Back, Home, StartUp, Reload } op;
    // The search text, category id or chooser entry; the other commands leave it empty.
    QString argument;
};

Command search(const QString &text) { return {Command::Search, text}; }
Command category(const QString &cid) { return {Command::OpenCategory, cid}; }
Command choose(const QString &entry) { return {Command::Choose, entry}; }
// These constants and StartKeyword must stay above Cases: objects in one file are initialised from
// top to bottom, and the rows copy them.
const Command previous{Command::Previous, {}};
const Command next{Command::Next, {}};
const Command favourites{Command::Favourites, {}};
const Command back{Command::Back, {}};
const Command home{Command::Home, {}};
const Command startUp{Command::StartUp, {}};
const Command reload{Command::Reload, {}};

BrowseStep run(BrowseSession &session, const Command &command)
{
    // There is no default label, so a compiler can warn when a new Op has no case here.
    switch (command.op) {
    case Command::Search: return session.search(command.argument);
    case Command::OpenCategory: return session.openCategory(command.argument);
    case Command::Previous: return session.previousPage();
    case Command::Next: return session.nextPage();
    case Command::Choose: return session.choosePage(command.argument);
    case Command::Favourites: return session.showFavourites();
    case Command::Back: return session.backToResults();
    case Command::Home: return session.home();
    case Command::StartUp: return session.startUp();
    case Command::Reload: return session.reload();
    }
    return {};
}

std::vector<Command> repeated(const Command &command, int times)
{
    return std::vector<Command>(size_t(times), command);
}

// Lets a row join a prefix to repeated steps. The first list is taken by value, so the caller's
// own list stays as it was.
std::vector<Command> operator+(std::vector<Command> first, const std::vector<Command> &second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// What the request of a page step must ask for; nullopt: the parameter is absent.
struct Request
{
    // An empty string is not the same as nullopt: a search for blanks must send a keyword
    // parameter with no text, while a category request must send no keyword at all.
    std::optional<QString> keyword;
    std::optional<QString> cid;
    QString pageNo;
};

// How the session's recorded request must stand after the command: equal to the address just
// returned, the same as before the command, or still empty because no query has been made.
enum class Recorded { ThisStep, Unchanged, Empty };

using Kind = BrowseStep::Kind;

// The request and the state are given apart because they can differ. After a search, next and
// home, the step asks for page 1 of the start keyword while the session still stands on page 2 of
// the search.
struct Case
{
    // Also becomes the test's name through caseName, so two rows must not differ in punctuation
    // alone.
    const char *name;
    // Run first on a new session; their steps are not checked.
    std::vector<Command> before;
    Command command;
    Kind kind;
    std::optional<Request> request; // for Kind::LoadPage
    QString message;                // for Kind::ShowMessage
    // The state after the command.
    QueryModeValue mode;
    int pageNo;
    bool paging;
    bool backOffered;
    Recorded recorded;
    // The text of the last search, which stays when a category is opened: after a search for "a"
    // and category 7 it is still "a", though the request has no keyword.
    QString keyword;
    QString categoryId;
};

// The keyword a new session starts with and the one home asks for, whatever was searched since.
const QString StartKeyword = QStringLiteral("女装");

// Page numbers follow from the commands before. A category opens on page 1, so 97 next steps reach
// 98 and the command under test loads 99; after 98 steps it meets the bound. For "red shoes" the
// request drops the inner blank too, while the session's keyword keeps it. With no query recorded,
// next loads nothing yet still moves the page number to 2.
const Case Cases[] = {
    {"search records a keyword query from page 1", {}, search("shoes"), Kind::LoadPage,
     Request{"shoes", std::nullopt, "1"}, {}, QueryKeyword, 1, true, false, Recorded::ThisStep, "shoes", ""},
    {"search trims blanks and control characters", {}, search(" \tred shoes \n"), Kind::LoadPage,
     Request{"redshoes", std::nullopt, "1"}, {}, QueryKeyword, 1, true, false, Recorded::ThisStep, "red shoes", ""},
    {"an empty search box does nothing", {}, search(""), Kind::Nothing, std::nullopt, {}, QueryNone, 1, false,
     false, Recorded::Empty, StartKeyword, ""},
    {"a box of blanks searches an empty keyword", {}, search("   "), Kind::LoadPage, Request{"", std::nullopt, "1"},
     {}, QueryKeyword, 1, true, false, Recorded::ThisStep, "", ""},
    {"a new search counts pages from 1 again", repeated(next, 4) + std::vector{search("a")}, search("b"),
     Kind::LoadPage, Request{"b", std::nullopt, "1"}, {}, QueryKeyword, 1, true, false, Recorded::ThisStep, "b", ""},
    {"a category double press records a category query", {search("shoes")}, category("16"), Kind::LoadPage,
     Request{std::nullopt, "16", "1"}, {}, QueryCategory, 1, true, false, Recorded::ThisStep, "shoes", "16"},
    {"a category restarts at page 1", {search("a"), next, next}, category("7"), Kind::LoadPage,
     Request{std::nullopt, "7", "1"}, {}, QueryCategory, 1, true, false, Recorded::ThisStep, "a", "7"},
    {"previous on page 1 shows the bound", {search("shoes")}, previous, Kind::ShowMessage, std::nullopt, "第一页",
     QueryKeyword, 1, true, false, Recorded::Unchanged, "shoes", ""},
    {"previous steps back", {search("shoes"), next, next}, previous, Kind::LoadPage,
     Request{"shoes", std::nullopt, "2"}, {}, QueryKeyword, 2, true, false, Recorded::ThisStep, "shoes", ""},
    {"next continues the keyword query", {search("shoes")}, next, Kind::LoadPage,
     Request{"shoes", std::nullopt, "2"}, {}, QueryKeyword, 2, true, false, Recorded::ThisStep, "shoes", ""},
    {"next from 98 loads page 99", std::vector{category("5")} + repeated(next, 97), next, Kind::LoadPage,
     Request{std::nullopt, "5", "99"}, {}, QueryCategory, 99, true, false, Recorded::ThisStep, StartKeyword, "5"},
    {"next on page 99 shows the bound", std::vector{category("5")} + repeated(next, 98), next, Kind::ShowMessage,
     std::nullopt, "最后一页", QueryCategory, 99, true, false, Recorded::Unchanged, StartKeyword, "5"},
    {"the chooser goes to its page", {category("16")}, choose("57"), Kind::LoadPage,
     Request{std::nullopt, "16", "57"}, {}, QueryCategory, 57, true, false, Recorded::ThisStep, StartKeyword, "16"},
    {"the chooser on the page shown loads it again", {search("x"), next}, choose("2"), Kind::LoadPage,
     Request{"x", std::nullopt, "2"}, {}, QueryKeyword, 2, true, false, Recorded::ThisStep, "x", ""},
    {"a chooser text that is no page reads as 1", {search("x"), next}, choose("zwei"), Kind::LoadPage,
     Request{"x", std::nullopt, "1"}, {}, QueryKeyword, 1, true, false, Recorded::ThisStep, "x", ""},
    {"a chooser number outside 1 to 99 reads as 1", {search("x"), next}, choose("100"), Kind::LoadPage,
     Request{"x", std::nullopt, "1"}, {}, QueryKeyword, 1, true, false, Recorded::ThisStep, "x", ""},
    {"favourites disable paging and offer the way back", {search("shoes"), next}, favourites, Kind::ListFavourites,
     std::nullopt, {}, QueryKeyword, 2, false, true, Recorded::Unchanged, "shoes", ""},
    {"back to results loads the recorded request", {search("shoes"), next, favourites}, back, Kind::LoadPage,
     Request{"shoes", std::nullopt, "2"}, {}, QueryKeyword, 2, true, false, Recorded::ThisStep, "shoes", ""},
    {"a search while favourites are listed keeps the way back", {favourites}, search("hat"), Kind::LoadPage,
     Request{"hat", std::nullopt, "1"}, {}, QueryKeyword, 1, true, true, Recorded::ThisStep, "hat", ""},
    {"back after a search made over the favourites", {search("a"), favourites, search("hat")}, back, Kind::LoadPage,
     Request{"hat", std::nullopt, "1"}, {}, QueryKeyword, 1, true, false, Recorded::ThisStep, "hat", ""},
    {"a category opened over the favourites keeps the way back", {favourites}, category("3"), Kind::LoadPage,
     Request{std::nullopt, "3", "1"}, {}, QueryCategory, 1, true, true, Recorded::ThisStep, StartKeyword, "3"},
    {"back before any query shows the start list", {favourites}, back, Kind::LoadPage,
     Request{StartKeyword, std::nullopt, "1"}, {}, QueryNone, 1, false, false, Recorded::Empty, StartKeyword, ""},
    {"home shows the start keyword and records nothing", {category("16"), next}, home, Kind::LoadPage,
     Request{StartKeyword, std::nullopt, "1"}, {}, QueryCategory, 2, true, false, Recorded::Unchanged, StartKeyword,
     "16"},
    {"next after home continues the recorded query", {search("shoes"), next, home}, next, Kind::LoadPage,
     Request{"shoes", std::nullopt, "3"}, {}, QueryKeyword, 3, true, false, Recorded::ThisStep, "shoes", ""},
    {"home leaves the favourites' paging bar and button", {search("a"), favourites}, home, Kind::LoadPage,
     Request{StartKeyword, std::nullopt, "1"}, {}, QueryKeyword, 1, false, true, Recorded::Unchanged, "a", ""},
    {"start-up shows the start keyword and records nothing", {}, startUp, Kind::LoadPage,
     Request{StartKeyword, std::nullopt, "1"}, {}, QueryNone, 1, false, false, Recorded::Empty, StartKeyword, ""},
    {"paging with no query recorded loads nothing", {}, next, Kind::Nothing, std::nullopt, {}, QueryNone, 2, false,
     false, Recorded::Empty, StartKeyword, ""},
    {"reload before any load does nothing", {}, reload, Kind::Nothing, std::nullopt, {}, QueryNone, 1, false, false,
     Recorded::Empty, StartKeyword, ""},
    {"reload after start-up loads the start list alone", {startUp}, reload, Kind::LoadPage,
     Request{StartKeyword, std::nullopt, "1"}, {}, QueryNone, 1, false, false, Recorded::Empty, StartKeyword, ""},
    {"reload loads the keyword query's page again", {search("shoes"), next}, reload, Kind::LoadPage,
     Request{"shoes", std::nullopt, "2"}, {}, QueryKeyword, 2, true, false, Recorded::ThisStep, "shoes", ""},
    {"reload loads the category's page again", {search("a"), category("16"), next, next}, reload, Kind::LoadPage,
     Request{std::nullopt, "16", "3"}, {}, QueryCategory, 3, true, false, Recorded::ThisStep, "a", "16"},
    {"reload after a bound loads the page shown", {search("shoes"), previous}, reload, Kind::LoadPage,
     Request{"shoes", std::nullopt, "1"}, {}, QueryKeyword, 1, true, false, Recorded::ThisStep, "shoes", ""},
    {"reload after home loads the start list", {search("shoes"), next, home}, reload, Kind::LoadPage,
     Request{StartKeyword, std::nullopt, "1"}, {}, QueryKeyword, 2, true, false, Recorded::Unchanged, "shoes", ""},
    {"reload lists the favourites again", {search("shoes"), favourites}, reload, Kind::ListFavourites, std::nullopt,
     {}, QueryKeyword, 1, false, true, Recorded::Unchanged, "shoes", ""},
    {"reload after back loads the query again", {search("shoes"), next, favourites, back}, reload, Kind::LoadPage,
     Request{"shoes", std::nullopt, "2"}, {}, QueryKeyword, 2, true, false, Recorded::ThisStep, "shoes", ""},
    {"reload after a search over the favourites loads the search", {favourites, search("hat")}, reload,
     Kind::LoadPage, Request{"hat", std::nullopt, "1"}, {}, QueryKeyword, 1, true, true, Recorded::ThisStep, "hat",
     ""},
};

class BrowseSessionTest : public ::testing::TestWithParam<Case>
{
protected:
    void SetUp() override
    {
        app.writeSkin(standardSettings());
        services = app.make(false);
        // The expected addresses in the tests begin with this gateway, so the two must change
        // together.
        services->settings().setGateway(QStringLiteral("http://127.0.0.1:1/router/rest"));
        // A fixed time, so nothing built from the clock differs between runs.
        services->requests().setClock([] { return QDateTime(QDate(2010, 5, 1), QTime(9, 5, 3)); });
    }

    // Declared before services so that it is destroyed after them.
    TestApp app;
    std::unique_ptr<AppServices> services;
};

std::optional<QString> parameter(const QUrlQuery &query, const QString &name)
{
    // Checked first because queryItemValue gives an empty string both for a missing parameter and
    // for one without text.
    if (!query.hasQueryItem(name))
        return std::nullopt;
    return query.queryItemValue(name, QUrl::FullyDecoded);
}

// Turns a missing value into visible text, so that a comparison tells it from an empty one and a
// failure message shows which it was.
std::string show(const std::optional<QString> &value)
{
    return value ? value->toStdString() : std::string("<absent>");
}

} // namespace

TEST_P(BrowseSessionTest, CommandGivesItsStepAndState)
{
    const Case &c = GetParam();
    BrowseSession session(*services);
    for (const Command &command : c.before)
        run(session, command);
    // Taken after the preparing commands and before the one under test; Recorded::Unchanged
    // compares with it.
    const QString recordedBefore = session.currentRequest();

    const BrowseStep step = run(session, c.command);

    // Fatal, since the checks below read the fields that belong to the expected kind. The cast to
    // int gives a failure message plain numbers.
    ASSERT_EQ(int(step.kind), int(c.kind));
    if (c.kind == Kind::ShowMessage) {
        EXPECT_EQ(step.message, c.message);
    }
    if (c.kind == Kind::LoadPage) {
        // Guards the dereferences below against a LoadPage row written without a request.
        ASSERT_TRUE(c.request.has_value());
        ASSERT_TRUE(step.address.startsWith(QStringLiteral("http://127.0.0.1:1/router/rest?")))
            << step.address.toStdString();
        // The query is kept encoded while it is split, so an encoded separator inside a value
        // cannot cut it in two; parameter decodes each value afterwards.
        const QUrlQuery query(QUrl(step.address).query(QUrl::FullyEncoded));
        EXPECT_EQ(show(parameter(query, "method")), "taobao.taobaoke.items.get");
        EXPECT_EQ(show(parameter(query, "keyword")), show(c.request->keyword));
        // Compared for keyword requests as well, where it must be absent; a category id left over
        // from an earlier query would show here.
        EXPECT_EQ(show(parameter(query, "cid")), show(c.request->cid));
        EXPECT_EQ(show(parameter(query, "page_no")), c.request->pageNo.toStdString());
    } else {
        // Messages, the favourites list and steps that do nothing carry no address.
        EXPECT_TRUE(step.address.isEmpty());
    }
    // Of all the commands, only start-up also asks for categories.
    EXPECT_EQ(step.categoriesAfter.has_value(), c.command.op == Command::StartUp);

    // From here on the session itself is compared, also for steps that load nothing: favourites
    // must switch paging off and offer the way back while mode and page stay.
    EXPECT_EQ(session.queryMode(), c.mode);
    EXPECT_EQ(session.pageNo(), c.pageNo);
    EXPECT_EQ(session.pagingEnabled(), c.paging);
    EXPECT_EQ(session.backToResultsOffered(), c.backOffered);
    EXPECT_EQ(session.keyword(), c.keyword);
    EXPECT_EQ(session.categoryId(), c.categoryId);
    switch (c.recorded) {
    case Recorded::ThisStep: EXPECT_EQ(session.currentRequest(), step.address); break;
    case Recorded::Unchanged: EXPECT_EQ(session.currentRequest(), recordedBefore); break;
    case Recorded::Empty: EXPECT_TRUE(session.currentRequest().isEmpty()); break;
    }
}

namespace {

// GoogleTest takes letters, digits and underscores in a parameter name, so every other character
// becomes an underscore: "next from 98 loads page 99" gives next_from_98_loads_page_99.
std::string caseName(const ::testing::TestParamInfo<Case> &param)
{
    std::string name;
    // The cast matters because isalnum is undefined for a negative char.
    for (const char *c = param.param.name; *c; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Commands, BrowseSessionTest, ::testing::ValuesIn(Cases), caseName);

using BrowseSessionRules = BrowseSessionTest;

// These tests use the parameterised fixture through TEST_F under a second suite name, so GetParam
// has no value in them and must not be called.
TEST_F(BrowseSessionRules, CreationState)
{
    BrowseSession session(*services);
    EXPECT_EQ(session.queryMode(), QueryNone);
    EXPECT_EQ(session.pageNo(), 1);
    EXPECT_TRUE(session.currentRequest().isEmpty());
    EXPECT_FALSE(session.pagingEnabled());
    EXPECT_FALSE(session.backToResultsOffered());
    // Set before any search, so start-up has a keyword to ask for.
    EXPECT_EQ(session.keyword(), StartKeyword);
    EXPECT_TRUE(session.categoryId().isEmpty());
}

TEST_F(BrowseSessionRules, StartUpAsksForTheTopLevelAfterThePageAndUsesTheLastKeyword)
{
    BrowseSession session(*services);
    BrowseStep step = session.startUp();
    ASSERT_TRUE(step.categoriesAfter.has_value());
    // The id of the top level, to be asked for once the page has been loaded.
    EXPECT_EQ(*step.categoriesAfter, QStringLiteral("0"));

    // The start-up load asks for the session's keyword, which a search replaces.
    session.search(QStringLiteral("hat"));
    step = session.startUp();
    EXPECT_EQ(QUrlQuery(QUrl(step.address).query()).queryItemValue("keyword", QUrl::FullyDecoded), "hat");
    // Home always shows the packaged keyword.
    step = session.home();
    EXPECT_EQ(QUrlQuery(QUrl(step.address).query()).queryItemValue("keyword", QUrl::FullyDecoded), StartKeyword);
}

TEST_F(BrowseSessionRules, KeywordIsSentAsItsPercentEncodedUtf8)
{
    BrowseSession session(*services);
    const BrowseStep step = session.search(QStringLiteral("女装"));
    // Checked on the raw address, since decoding would hide a wrong encoding. The two characters
    // take three UTF-8 bytes each, and the ampersands on both sides show that nothing else is in
    // the value.
    EXPECT_TRUE(step.address.contains(QStringLiteral("&keyword=%E5%A5%B3%E8%A3%85&"))) << step.address.toStdString();
}

TEST_F(BrowseSessionRules, FirstShowIsTakenOnce)
{
    BrowseSession session(*services);
    // The call itself uses up the first show; later calls give false.
    EXPECT_TRUE(session.takeFirstShow());
    EXPECT_FALSE(session.takeFirstShow());
    EXPECT_FALSE(session.takeFirstShow());
}

TEST_F(BrowseSessionRules, SortPressesAlternateFromDescending)
{
    BrowseSession session(*services);
    // The return value is the direction after the press, so false on the first press means
    // descending.
    EXPECT_FALSE(session.toggleSortAscending()); // first press: largest first
    EXPECT_TRUE(session.toggleSortAscending());
    EXPECT_FALSE(session.toggleSortAscending());
    EXPECT_TRUE(session.toggleSortAscending());
}

// The answer's total sets the last page: next page there shows the bound and
// asks for nothing, the chooser's number beyond it reads as page 1; answers
// without a total keep the 99 pages.
TEST_F(BrowseSessionRules, TheTotalFoundSetsTheLastPage)
{
    // Hides the outer Case inside this test.
    struct Case
    {
        const char *name;
        qint64 total;
        int lastPage;
    };
    // The totals fit 40 items a page, rounded up: 80 gives 2 pages and 81 gives 3. None found
    // still leaves page 1, 100000 would be 2500 pages and is cut to 99, and -1 stands for a total
    // not known.
    const Case cases[] = {
        {"no total", -1, 99}, {"none found", 0, 1}, {"one item", 1, 1}, {"exactly two pages", 80, 2},
        {"one more", 81, 3},  {"more than 99 pages", 100000, 99},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BrowseSession session(*services);
        session.search(QStringLiteral("shoes"));
        session.pageAnswered(c.total);
        EXPECT_EQ(session.totalResults(), c.total);
        EXPECT_EQ(session.lastPage(), c.lastPage);
        // The search stands on page 1, so lastPage - 1 steps reach the last page: two for a total
        // of 81, none when there is one page.
        for (int page = 1; page < c.lastPage; ++page)
            ASSERT_EQ(int(session.nextPage().kind), int(Kind::LoadPage)) << page;
        const BrowseStep bound = session.nextPage();
        EXPECT_EQ(int(bound.kind), int(Kind::ShowMessage));
        EXPECT_EQ(bound.message, QStringLiteral("最后一页"));
        // Meeting the bound must not move the page number.
        EXPECT_EQ(session.pageNo(), c.lastPage);
        // One past the end, such as 4 when there are 3 pages. It loads page 1 rather than showing
        // the bound, unlike a next step.
        const BrowseStep beyond = session.choosePage(QString::number(c.lastPage + 1));
        EXPECT_EQ(session.pageNo(), 1);
        EXPECT_TRUE(beyond.address.contains(QStringLiteral("&page_no=1&")));
    }

    // Only the recorded query's pages count: the start list's total does not.
    BrowseSession session(*services);
    session.search(QStringLiteral("shoes"));
    session.pageAnswered(80);
    session.home();
    // This answer belongs to the start list that home put on show. Counted for the search, 4000
    // would give 99 pages after the cut; the 2 pages from the total of 80 must stay.
    session.pageAnswered(4000);
    EXPECT_EQ(session.lastPage(), 2);
    // A new query knows no total until its answer.
    session.search(QStringLiteral("hat"));
    // The total of 80 must not limit the new query, so the session is back to -1 and 99 pages.
    EXPECT_EQ(session.totalResults(), -1);
    EXPECT_EQ(session.lastPage(), 99);
}

// A new order or new bounds search the list on show again from page 1, with
// the order and bounds in every later request; bounds that cannot be sent
// change nothing.
TEST_F(BrowseSessionRules, OrderAndBoundsSearchAgainFromPageOne)
{
    // A missing parameter reads as an empty string here, so the checks below compare with text
    // that is not empty.
    auto param = [](const QString &address, const char *name) {
        return QUrlQuery(QUrl(address).query()).queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded);
    };
    SearchFilters filters;
    filters.order = SearchOrder::PriceAscending;
    // Prices are held in cents and sent in whole units: 2000 goes out as 20 and 5000 as 50.
    filters.minPriceCents = 2000;
    filters.maxPriceCents = 5000;

    BrowseSession session(*services);
    EXPECT_EQ(int(session.setFilters(filters).kind), int(Kind::Nothing)); // nothing listed yet
    session.search(QStringLiteral("shoes"));
    session.nextPage();
    // Leaves the search on page 2 with a known total, so the checks below can see both being
    // reset.
    session.pageAnswered(400);
    // Level 6 is sent as 1diamond.
    filters.minCreditLevel = 6;
    BrowseStep step = session.setFilters(filters);
    ASSERT_EQ(int(step.kind), int(Kind::LoadPage));
    EXPECT_EQ(param(step.address, "keyword"), QStringLiteral("shoes"));
    EXPECT_EQ(param(step.address, "page_no"), QStringLiteral("1"));
    EXPECT_EQ(param(step.address, "sort"), QStringLiteral("price_asc"));
    EXPECT_EQ(param(step.address, "start_price"), QStringLiteral("20"));
    EXPECT_EQ(param(step.address, "end_price"), QStringLiteral("50"));
    EXPECT_EQ(param(step.address, "start_credit"), QStringLiteral("1diamond"));
    EXPECT_EQ(session.pageNo(), 1);
    EXPECT_EQ(session.totalResults(), -1);
    // The filtered request replaces the recorded one, so a way back or a reload would bring the
    // new order and not the old.
    EXPECT_EQ(session.currentRequest(), step.address);
    step = session.nextPage();
    EXPECT_EQ(param(step.address, "sort"), QStringLiteral("price_asc"));
    EXPECT_EQ(param(step.address, "page_no"), QStringLiteral("2"));
    step = session.openCategory(QStringLiteral("16"));
    // The bounds belong to the session, not to one query: opening a category keeps them.
    EXPECT_EQ(param(step.address, "end_price"), QStringLiteral("50"));

    // While the favourites are listed the query waits at its page 1 for the way back.
    session.nextPage();
    session.showFavourites();
    filters.order = SearchOrder::VolumeDescending;
    // No page is loaded over the favourites, yet the recorded request changes. The category stood
    // on page 2 in the old order; the way back now gives page 1 by volume.
    EXPECT_EQ(int(session.setFilters(filters).kind), int(Kind::Nothing));
    step = session.backToResults();
    EXPECT_EQ(param(step.address, "sort"), QStringLiteral("volume_desc"));
    EXPECT_EQ(param(step.address, "page_no"), QStringLiteral("1"));
    EXPECT_EQ(param(step.address, "cid"), QStringLiteral("16"));

    // The start list on show comes again in the new order.
    session.home();
    filters.order = SearchOrder::PriceDescending;
    // After home the list on show is the start list, so the new order applies to the start keyword
    // and not to the recorded category.
    step = session.setFilters(filters);
    EXPECT_EQ(param(step.address, "keyword"), StartKeyword);
    EXPECT_EQ(param(step.address, "sort"), QStringLiteral("price_desc"));

    SearchFilters refused = filters;
    // A lowest price of 9000 above the highest of 5000, so the bounds contradict each other.
    refused.minPriceCents = 9000;
    const QString recorded = session.currentRequest();
    EXPECT_THROW(session.setFilters(refused), Exception);
    // The filters are checked before they are stored: the throw leaves the old ones and the
    // recorded request in place.
    EXPECT_EQ(session.filters(), filters);
    EXPECT_EQ(session.currentRequest(), recorded);
}

// A request that cannot be built ends the command; what the command changed
// before building it stays, the recorded request keeps its value.
TEST_F(BrowseSessionRules, ARequestThatCannotBeBuiltLeavesTheEarlierChanges)
{
    BrowseSession session(*services);
    session.search(QStringLiteral("shoes"));
    // Records page 2 of the search, the address that must survive the three failures below.
    session.nextPage();
    const QString recorded = session.currentRequest();
    ASSERT_FALSE(recorded.isEmpty());
    session.showFavourites(); // paging bar off
    // The stored nickname is now not in the protected form, so building a request throws from here
    // on.
    services->settings().setProtectedCredential(Settings::Credential::NickName, "not a protected value");

    EXPECT_THROW(session.search(QStringLiteral("hat")), Exception);
    // Keyword, mode and page are set before the request is built, so they already describe the
    // failed search.
    EXPECT_EQ(session.keyword(), QStringLiteral("hat"));
    EXPECT_EQ(session.queryMode(), QueryKeyword);
    EXPECT_EQ(session.pageNo(), 1);
    EXPECT_FALSE(session.pagingEnabled()); // enabled only once the request is on its way
    EXPECT_EQ(session.currentRequest(), recorded);

    EXPECT_THROW(session.openCategory(QStringLiteral("16")), Exception);
    // Opening a category switches paging on before it builds the request, while a search does so
    // after; the same failure therefore leaves the bar on here and off above.
    EXPECT_TRUE(session.pagingEnabled());
    EXPECT_EQ(session.queryMode(), QueryCategory);
    EXPECT_EQ(session.categoryId(), QStringLiteral("16"));
    EXPECT_EQ(session.currentRequest(), recorded);

    EXPECT_THROW(session.nextPage(), Exception);
    // The page number moves from 1 to 2 before the request is built and is not put back.
    EXPECT_EQ(session.pageNo(), 2);
    EXPECT_EQ(session.currentRequest(), recorded);

    // The recorded request needs no building.
    BrowseStep step;
    // The recorded address is handed out as it was stored, so it works with the bad nickname and
    // leads to page 2 of the first search, though the session now names category 16.
    EXPECT_NO_THROW(step = session.backToResults());
    EXPECT_EQ(step.address, recorded);
}

} // namespace mirelo
