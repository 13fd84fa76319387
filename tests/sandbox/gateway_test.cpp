// The sandbox's gateway: signature checks, the item search and the category query.

#include "gateway_client.h"
#include "test_support.h"

#include <QRegularExpression>
#include <gtest/gtest.h>
#include <memory>

namespace mirelo {

using namespace sandboxtest;

namespace {

// Sends signed requests over real HTTP to one sandbox shared by the whole suite and checks the XML
// answers. Most tests build a target from a parameter list, send it through askGateway and compare
// the parsed Answer; withParam and withoutParam change the list before signing, so the signature
// fits the changed request. Tests that need a broken signature or an unusual encoding edit the
// finished target instead. Page arithmetic rests on the 40 items a page that itemSearchParams asks
// for.
class GatewayTest : public ::testing::Test
{
protected:
    // The sandbox is built once for the suite and shared, so a test must not expect to be the
    // first or the only one to have sent requests.
    static void SetUpTestSuite() { s_sandbox = std::make_unique<testsupport::Sandbox>(); }
    static void TearDownTestSuite() { s_sandbox.reset(); }

    // A fatal failure in SetUp makes gtest skip the test body, so the tests can use the port
    // without checking it again.
    void SetUp() override { ASSERT_TRUE(s_sandbox->isRunning()); }

    // A failed connection and a status other than 200 both come back as a default Answer. Its
    // errorCode is empty too, so a test that expects no error must also check wellFormed, hasItems
    // or a count, or a dead sandbox would pass.
    static Answer askGateway(const QByteArray &target)
    {
        const auto result = httpGet(s_sandbox->port(), target);
        if (!result || result->status != 200)
            return {};
        return readAnswer(QByteArray::fromStdString(result->body));
    }

    static std::unique_ptr<testsupport::Sandbox> s_sandbox;
};

std::unique_ptr<testsupport::Sandbox> GatewayTest::s_sandbox;

// Only the presence of these elements is checked with this list; what they hold is checked
// separately, and for some of them not at all.
const QStringList ItemElements = {"num_iid",        "title",           "nick",           "click_url",
                                  "shop_click_url", "price",           "commission",     "commission_rate",
                                  "commission_num", "commission_volume", "pic_url",      "seller_credit_score",
                                  "item_location",  "volume"};

TEST_F(GatewayTest, CommonKeywordGivesAFullMarkedPageSortedByCredit)
{
    const Answer answer = askGateway(gatewayTarget(itemSearchParams("连衣裙", 1)));
    ASSERT_TRUE(answer.wellFormed);
    EXPECT_EQ(answer.root, "taobaoke_items_get_response");
    ASSERT_TRUE(answer.hasItems);
    ASSERT_EQ(answer.items.size(), 40);
    EXPECT_GT(answer.totalResults.toInt(), 40);

    // The pattern is anchored at both ends and wants exactly two decimals: 128.00 matches, 128.5
    // and 1,280.00 do not.
    const QRegularExpression money(QStringLiteral("^\\d+\\.\\d\\d$"));
    // Starts at the highest level a seller can have here, so the first row passes the comparison
    // and each later row is held against the one before it.
    int previousCredit = 20;
    for (const auto &item : answer.items) {
        for (const QString &element : ItemElements)
            EXPECT_TRUE(item.contains(element)) << element.toStdString();
        // The marks are part of the title's text: the XML carries them escaped and the reader
        // gives them back as plain characters.
        EXPECT_TRUE(item.value("title").contains(QStringLiteral("<span class=H>连衣裙</span>")))
            << item.value("title").toStdString();
        EXPECT_TRUE(money.match(item.value("price")).hasMatch()) << item.value("price").toStdString();
        EXPECT_TRUE(money.match(item.value("commission")).hasMatch());
        EXPECT_GE(item.value("price").toDouble(), 1.0);
        // The rate is in hundredths of a percent, so 1000 to 9500 means 10 % to 95 %.
        const double rate = item.value("commission_rate").toDouble();
        EXPECT_TRUE(rate >= 1000 && rate <= 9500) << rate;
        EXPECT_GE(item.value("commission_num").toInt(), 5);
        const int credit = item.value("seller_credit_score").toInt();
        EXPECT_TRUE(credit >= 1 && credit <= 20);
        EXPECT_LE(credit, previousCredit) << "not sorted by credit, descending";
        previousCredit = credit;
        EXPECT_FALSE(item.value("nick").isEmpty());
        EXPECT_FALSE(item.value("item_location").isEmpty());
        const QString id = item.value("num_iid");
        // The item's own links are built from its id and the sandbox's base address, while a shop
        // link is checked only up to its path because the shop's number is not in the answer.
        EXPECT_EQ(item.value("pic_url"), s_sandbox->baseUrl() + "/pic/" + id);
        EXPECT_EQ(item.value("click_url"), s_sandbox->baseUrl() + "/item/" + id);
        EXPECT_TRUE(item.value("shop_click_url").startsWith(s_sandbox->baseUrl() + "/shop/"));
    }
}

TEST_F(GatewayTest, PagesSplitTheResultsAndThePageAfterTheLastHasNoItems)
{
    const Answer first = askGateway(gatewayTarget(itemSearchParams("女装", 1)));
    const int total = first.totalResults.toInt();
    // More than 80 results means at least three pages, so page 2 must be full and is not the last
    // one.
    ASSERT_GT(total, 80);
    // Rounds up: 81 results give 120 / 40 = 3 pages, and 120 results give 159 / 40 = 3 as well.
    const int lastPage = (total + 39) / 40;

    const Answer last = askGateway(gatewayTarget(itemSearchParams("女装", lastPage)));
    ASSERT_TRUE(last.hasItems);
    // What is left after the full pages: with 81 results on 3 pages it is 81 - 80 = 1. An exact
    // multiple such as 120 gives 40, not 0.
    EXPECT_EQ(last.items.size(), total - 40 * (lastPage - 1));
    EXPECT_EQ(last.totalResults.toInt(), total);

    const Answer second = askGateway(gatewayTarget(itemSearchParams("女装", 2)));
    ASSERT_EQ(second.items.size(), 40);
    EXPECT_NE(second.items.first().value("num_iid"), first.items.first().value("num_iid"));

    // A page past the end is an ordinary answer, not an error: it still tells the total but leaves
    // out the items element. A client must therefore look for the element and not for an error
    // code.
    const Answer past = askGateway(gatewayTarget(itemSearchParams("女装", lastPage + 1)));
    ASSERT_TRUE(past.wellFormed);
    EXPECT_FALSE(past.hasItems);
    EXPECT_TRUE(past.items.isEmpty());
    EXPECT_EQ(past.totalResults.toInt(), total);
    EXPECT_TRUE(past.errorCode.isEmpty());
}

TEST_F(GatewayTest, EmptyKeywordMatchesEverythingUnmarked)
{
    const Answer all = askGateway(gatewayTarget(itemSearchParams("", 1)));
    const Answer dresses = askGateway(gatewayTarget(itemSearchParams("连衣裙", 1)));
    ASSERT_EQ(all.items.size(), 40);
    // The count must be strictly greater, so the catalogue has to hold goods outside this keyword.
    EXPECT_GT(all.totalResults.toInt(), dresses.totalResults.toInt());
    for (const auto &item : all.items)
        EXPECT_FALSE(item.value("title").contains("<span"));
}

TEST_F(GatewayTest, KeywordsMatchWithoutRegardToCase)
{
    const Answer lower = askGateway(gatewayTarget(itemSearchParams("shoes", 1)));
    // Without this check two failed requests would compare equal below, both with an empty total.
    ASSERT_FALSE(lower.items.isEmpty());
    EXPECT_EQ(lower.totalResults, askGateway(gatewayTarget(itemSearchParams("SHOES", 1))).totalResults);
    // One title with the capital spelling is enough, since the page may also hold titles that
    // match in another spelling. Marking with the typed keyword instead of the title's own text
    // would leave this false.
    bool sawCapital = false;
    for (const auto &item : lower.items)
        sawCapital |= item.value("title").contains(QStringLiteral("<span class=H>Shoes</span>"));
    EXPECT_TRUE(sawCapital) << "the marks keep the title's own spelling";
}

TEST_F(GatewayTest, AmpersandTextInTitlesIsEscapedAsXml)
{
    // Some titles hold the five characters "&amp;"; the answer must carry them as text.
    const auto result = httpGet(s_sandbox->port(), gatewayTarget(itemSearchParams("&amp;", 1)));
    ASSERT_TRUE(result);
    const QByteArray body = QByteArray::fromStdString(result->body);
    // This looks at the raw body before any XML decoding. The title's text "&amp;" has its
    // ampersand escaped once more, giving "&amp;amp;", and the angle brackets of the marks are
    // escaped in the same way.
    EXPECT_TRUE(body.contains("&lt;span class=H&gt;&amp;amp;&lt;/span&gt;"));
    const Answer answer = readAnswer(body);
    ASSERT_TRUE(answer.wellFormed);
    ASSERT_FALSE(answer.items.isEmpty());
    // After the reader has decoded the XML once, the five characters are back as they stand in the
    // title. Escaping too little or too much in the sandbox would show here as "&" or "&amp;amp;".
    for (const auto &item : answer.items)
        EXPECT_TRUE(item.value("title").contains(QStringLiteral("<span class=H>&amp;</span>")))
            << item.value("title").toStdString();
}

TEST_F(GatewayTest, CategoryModeCoversTheCategoryAndItsDescendants)
{
    auto withCid = [](const QByteArray &cid) {
        Params params = itemSearchParams("", 1);
        // Overwrites the pair at position 6 instead of adding one, so this depends on the order in
        // which itemSearchParams builds its list. It must happen before gatewayTarget, which signs
        // what it is given.
        params[6] = {"cid", cid};
        return gatewayTarget(params);
    };
    const Answer children = askGateway(gatewayTarget(categoryParams("16")));
    ASSERT_FALSE(children.categories.isEmpty());
    // The children's totals add up to the parent's only if each item is counted under exactly one
    // child and none belongs to the parent alone.
    int sum = 0;
    for (const auto &category : children.categories)
        sum += askGateway(withCid(category.value("cid").toUtf8())).totalResults.toInt();
    const Answer top = askGateway(withCid("16"));
    EXPECT_EQ(top.items.size(), 40);
    EXPECT_EQ(top.totalResults.toInt(), sum);
    for (const auto &item : top.items)
        EXPECT_FALSE(item.value("title").contains("<span"));

    // An unknown category is a search without results, not an error: the total is there as "0" and
    // the items element is missing.
    const Answer unknown = askGateway(withCid("999"));
    EXPECT_FALSE(unknown.hasItems);
    EXPECT_EQ(unknown.totalResults, "0");
}

TEST_F(GatewayTest, CategoryTreeHasThreeLevels)
{
    const Answer top = askGateway(gatewayTarget(categoryParams("0")));
    ASSERT_TRUE(top.hasCategories);
    ASSERT_GE(top.categories.size(), 6);
    QStringList names;
    for (const auto &category : top.categories) {
        // The names are gathered first so that a failed check below can print the whole list.
        names << category.value("name");
        EXPECT_EQ(category.value("parent_cid"), "0");
        EXPECT_EQ(category.value("is_parent"), "true");
    }
    EXPECT_TRUE(names.contains(QStringLiteral("女装/女士精品"))) << names.join(',').toStdString();
    EXPECT_TRUE(names.contains(QStringLiteral("男装")));

    // The walk goes down through the first category of each level, using the cid of one answer as
    // the parent of the next request. Only this one branch is checked below the top.
    const QString topCid = top.categories.first().value("cid");
    const Answer middle = askGateway(gatewayTarget(categoryParams(topCid.toUtf8())));
    ASSERT_FALSE(middle.categories.isEmpty());
    const auto &firstMiddle = middle.categories.first();
    EXPECT_EQ(firstMiddle.value("parent_cid"), topCid);
    EXPECT_EQ(firstMiddle.value("is_parent"), "true");

    const Answer leaves = askGateway(gatewayTarget(categoryParams(firstMiddle.value("cid").toUtf8())));
    ASSERT_FALSE(leaves.categories.isEmpty());
    for (const auto &leaf : leaves.categories) {
        EXPECT_EQ(leaf.value("is_parent"), "false");
        EXPECT_EQ(leaf.value("parent_cid"), firstMiddle.value("cid"));
        EXPECT_FALSE(leaf.value("name").isEmpty());
    }

    // A leaf, an unknown number and a value that is no number are all answered with a well-formed
    // but empty category answer. The elements are spelled out as QByteArray because a braced list
    // in a range-for needs a single type.
    for (const QByteArray &parent : {leaves.categories.first().value("cid").toUtf8(), QByteArray("424242"), QByteArray("x")}) {
        const Answer none = askGateway(gatewayTarget(categoryParams(parent)));
        EXPECT_TRUE(none.wellFormed);
        EXPECT_EQ(none.root, "itemcats_get_response");
        EXPECT_FALSE(none.hasCategories) << parent.constData();
        EXPECT_TRUE(none.errorCode.isEmpty());
    }
}

// One refused request: the complete target to send, and the code and message the answer must
// carry. The name only labels failures.
struct ErrorCase
{
    const char *name;
    QByteArray target;
    const char *code;
    const char *msg;
};

// Works on its own copy, so the caller's list stays as it was. Calling it before signing keeps the
// signature valid for the shortened list, so the sandbox has only the missing parameter to
// complain about.
Params withoutParam(Params params, const QByteArray &name)
{
    params.removeIf([&](const auto &param) { return param.first == name; });
    return params;
}

// Replaces the value in place and never adds a pair: a name that is not in the list leaves the
// request unchanged without any notice. A test that sets a filter therefore relies on the base
// list already carrying that name.
Params withParam(Params params, const QByteArray &name, const QByteArray &value)
{
    for (auto &param : params)
        if (param.first == name)
            param.second = value;
    return params;
}

TEST_F(GatewayTest, FailedChecksGiveThePlatformsErrorAnswers)
{
    const Params good = categoryParams("0");
    QByteArray tampered = gatewayTarget(good);
    tampered.replace("parent_cid=0", "parent_cid=16"); // signed for 0, asks for 16
    // Each row breaks one thing and leaves the rest valid. The method and key rows are signed
    // after the change, so their own error must come up and not 25. The lower-case row swaps the
    // right signature for the same hex digits in lower case, which shows that the comparison heeds
    // case.
    const ErrorCase cases[] = {
        {"no method", gatewayTarget(withoutParam(good, "method")), "21", "Missing Method"},
        {"unknown method", gatewayTarget(withParam(good, "method", "taobao.items.get")), "22", "Invalid Method"},
        {"unknown key", gatewayTarget(withParam(good, "app_key", "12345678")), "29", "Invalid App Key"},
        {"no key", gatewayTarget(withoutParam(good, "app_key")), "28", "Missing App Key"},
        {"no sign", gatewayTarget(good, AppSecret, false), "25", "Invalid Signature"},
        {"wrong secret", gatewayTarget(good, "another-secret"), "25", "Invalid Signature"},
        {"changed after signing", tampered, "25", "Invalid Signature"},
        {"lower-case sign", gatewayTarget(good).replace(gatewaySignature(good, AppSecret), gatewaySignature(good, AppSecret).toLower()),
         "25", "Invalid Signature"},
    };
    for (const ErrorCase &c : cases) {
        // Sent directly and not through askGateway, which would hide a failed connection behind an
        // empty Answer. The HTTP status is not part of this check.
        const auto result = httpGet(s_sandbox->port(), c.target);
        ASSERT_TRUE(result) << c.name;
        const Answer answer = readAnswer(QByteArray::fromStdString(result->body));
        EXPECT_TRUE(answer.wellFormed) << c.name;
        EXPECT_EQ(answer.root, "error_response") << c.name;
        EXPECT_EQ(answer.errorCode, c.code) << c.name;
        EXPECT_EQ(answer.errorMsg, c.msg) << c.name;
        EXPECT_FALSE(answer.hasCategories) << c.name;
    }
    // The untouched request passes, with a timestamp years old.
    const Answer accepted = askGateway(gatewayTarget(good));
    // Shows that the refusals above come from the changes made and not from the base request
    // itself.
    EXPECT_TRUE(accepted.hasCategories);
    EXPECT_TRUE(accepted.errorCode.isEmpty());
}

TEST_F(GatewayTest, SignatureCoversValuesExactlyAsDecoded)
{
    // "+" must read as a plus sign and %20 as a space: the value the client signed.
    Params params = itemSearchParams("连衣裙", 1);
    params = withParam(params, "nick", "a+b c");
    QByteArray target = gatewayTarget(params);
    // Puts a bare plus into the finished target while the signature still covers "a+b c". A
    // sandbox that reads plus as a space would compute its signature over "a b c" and answer 25.
    target.replace("nick=a%2Bb%20c", "nick=a+b%20c");
    // QByteArray::replace does nothing when the text is not found, and the test would then pass
    // without having tried a bare plus.
    ASSERT_TRUE(target.contains("nick=a+b%20c"));
    const Answer answer = askGateway(target);
    EXPECT_TRUE(answer.errorCode.isEmpty()) << answer.errorMsg.toStdString();
    EXPECT_EQ(answer.items.size(), 40);
}

TEST_F(GatewayTest, OnlyTheAskedFieldsAreAnswered)
{
    const Answer answer = askGateway(gatewayTarget(withParam(itemSearchParams("男装", 1), "fields", "num_iid,title,price")));
    ASSERT_FALSE(answer.items.isEmpty());
    // QMap::keys gives the names in sorted order, so the expected list is alphabetical and not in
    // the order asked for.
    EXPECT_EQ(answer.items.first().keys(), (QStringList{"num_iid", "price", "title"}));
}

} // namespace

} // namespace mirelo

namespace mirelo {

using namespace sandboxtest;

// Every order the client asks for orders the whole result, across pages, and
// every bound narrows it; the total says how many goods are left.
TEST_F(GatewayTest, OrdersAndBoundsCoverEveryPageAndTheTotal)
{
    struct Case
    {
        const char *name;
        // Applied with withParam, so each name must already be in the list from itemSearchParams
        // to have an effect.
        Params changes;
        // The key each row is ordered by, and its direction; none: not checked.
        const char *orderedBy;
        // Read only when orderedBy is set.
        bool descending;
    };
    const Case cases[] = {
        {"price, lowest first", {{"sort", "price_asc"}}, "price", false},
        {"price, highest first", {{"sort", "price_desc"}}, "price", true},
        {"credit, highest first", {{"sort", "credit_desc"}}, "seller_credit_score", true},
        {"credit, lowest first", {{"sort", "credit_asc"}}, "seller_credit_score", false},
        {"sales, highest first", {{"sort", "volume_desc"}}, "volume", true},
        {"price range", {{"sort", "price_asc"}, {"start_price", "20"}, {"end_price", "80.5"}}, "price", false},
        {"credit from 2crown", {{"start_credit", "2crown"}, {"sort", "credit_asc"}}, "seller_credit_score", false},
        {"commission from 20 %", {{"start_commissionRate", "2000"}}, nullptr, false},
    };
    // The same search without any change gives the total against which each case is measured.
    const Answer unbounded = askGateway(gatewayTarget(itemSearchParams("", 1)));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Params params = itemSearchParams("", 1);
        for (const auto &[name, value] : c.changes)
            params = withParam(params, name, value);
        // Rows of both pages go into one list, so the step from the last row of page 1 to the
        // first of page 2 is checked as well. Sorting each page by itself would fail there.
        QList<QMap<QString, QString>> rows;
        Answer first;
        for (int page = 1; page <= 2; ++page) {
            const Answer answer = askGateway(gatewayTarget(withParam(params, "page_no", QByteArray::number(page))));
            ASSERT_TRUE(answer.wellFormed);
            ASSERT_TRUE(answer.errorCode.isEmpty()) << answer.errorMsg.toStdString();
            if (page == 1)
                first = answer;
            // The total counts the whole result, so it must not change from page to page.
            EXPECT_EQ(answer.totalResults, first.totalResults);
            rows += answer.items;
        }
        const int total = first.totalResults.toInt();
        // Two pages hold at most 80 rows: a total of 55 gives 40 + 15 = 55, a total of 300 gives
        // 80.
        EXPECT_EQ(rows.size(), qMin(total, 80));
        EXPECT_GT(total, 0);
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const QMap<QString, QString> &row = rows[i];
            const double price = row.value("price").toDouble();
            // Only the price range case carries this pair, so the upper limit of 80.5 belongs to
            // the same case.
            if (params.contains({"start_price", "20"})) {
                EXPECT_GE(price, 20.0);
                EXPECT_LE(price, 80.5);
            }
            if (QByteArray(c.name) == "credit from 2crown") {
                // The bound is given by name but answered as a number; 2crown is level 12 on the
                // scale of 1 to 20.
                EXPECT_GE(row.value("seller_credit_score").toInt(), 12);
            }
            if (QByteArray(c.name) == "commission from 20 %") {
                EXPECT_GE(row.value("commission_rate").toDouble(), 2000.0);
            }
            // The first row has nothing before it. Values are compared as numbers, since as text
            // "100.00" would come before "20.00", and equal neighbours are allowed in both
            // directions.
            if (c.orderedBy && i > 0) {
                const double before = rows[i - 1].value(c.orderedBy).toDouble();
                const double here = row.value(c.orderedBy).toDouble();
                EXPECT_TRUE(c.descending ? before >= here : before <= here) << "row " << i << ": " << before << ", " << here;
            }
        }
        // A case counts as a bound if it has several changes, no order to check, or a single
        // change that is not the sort. The price range has three changes and must narrow the
        // total; price_asc alone must leave it equal.
        if (c.changes.size() > 1 || !c.orderedBy || QByteArray(c.changes.first().first) != "sort")
            EXPECT_LT(total, unbounded.totalResults.toInt()); // a bound narrows the result
        else
            EXPECT_EQ(total, unbounded.totalResults.toInt()); // an order alone does not
    }
}

// A value the platform does not take is refused with its error answer, as the
// platform refuses it, and no item is answered.
TEST_F(GatewayTest, BadFilterValuesAreRefused)
{
    // Besides plain nonsense, the list holds near misses: a sort without its direction, negative
    // amounts, a rate that is not whole although prices may have decimals, and 10001, one
    // hundredth of a percent above 100 %.
    const std::pair<QByteArray, QByteArray> refused[] = {
        {"sort", "cheapest"},          {"sort", "price"},
        {"start_price", "abc"},        {"start_price", "-5"},
        {"end_price", "ten"},          {"start_credit", "6heart"},
        {"start_credit", "gold"},      {"start_commissionRate", "-100"},
        {"start_commissionRate", "12.5"}, {"end_commissionRate", "10001"},
    };
    for (const auto &[name, value] : refused) {
        SCOPED_TRACE((name + "=" + value).toStdString());
        const Answer answer = askGateway(gatewayTarget(withParam(itemSearchParams("女装", 1), name, value)));
        ASSERT_TRUE(answer.wellFormed);
        EXPECT_EQ(answer.root, "error_response");
        EXPECT_EQ(answer.errorCode, "41");
        // The message names the refused parameter directly after the colon, without a space, so it
        // tells which of the filters was at fault.
        EXPECT_EQ(answer.errorMsg, "Invalid Arguments:" + QString::fromLatin1(name));
        EXPECT_FALSE(answer.hasItems);
    }
    // The platform's own other orders are taken.
    for (const char *order : {"commissionRate_desc", "commissionNum_asc", "delistTime_desc", "default"}) {
        const Answer answer = askGateway(gatewayTarget(withParam(itemSearchParams("女装", 1), "sort", order)));
        EXPECT_TRUE(answer.errorCode.isEmpty()) << order;
        // Shows that the order is accepted and still gives items; the sequence of the rows is not
        // checked for these.
        EXPECT_TRUE(answer.hasItems) << order;
    }
}

} // namespace mirelo
