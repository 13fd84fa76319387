// Signed request addresses of the item search and the category query,
// checked against signatures computed here with an independent MD5.

#include "cipher/exception.h"
#include "client/signing.h"
#include "common/app_services.h"
#include "common_fixture.h"

#include <QCryptographicHash>
#include <gtest/gtest.h>

namespace mirelo {

using namespace commontest;

namespace {

// Ends in "?" because expected addresses are joined straight onto it.
const QString Gateway = QStringLiteral("http://127.0.0.1:8790/router/rest?");
// Starts each signed text. It must equal the secret in the settings the fixture writes, or no
// expected signature matches.
const QString Secret = QStringLiteral("secretsecret");
// Goes unchanged into both the address and the signed text, so the order of the names and the
// commas matter.
const QString Fields = QStringLiteral(
    "num_iid,title,nick,pic_url,price,click_url,commission,commission_rate,commission_num,commission_volume,"
    "shop_click_url,seller_credit_score,item_location,volume");

// Hashes the UTF-8 bytes of the text, so Chinese characters count with several bytes each, and
// gives 32 upper-case hex digits.
QString md5Upper(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex().toUpper());
}

// Builds the services from a written skin and fixes their clock, so the timestamp, and with it the
// signature, is the same on each run.
class RequestTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto settings = standardSettings();
        settings.insert("Gateway", "http://127.0.0.1:8790/router/rest"); // the "?" is added
        app.writeSkin(settings);
        services = app.make();
        services->requests().setClock([] { return QDateTime(QDate(2010, 5, 1), QTime(9, 5, 3)); });
    }

    // Declared before the services, so it is destroyed after them.
    TestApp app;
    std::unique_ptr<AppServices> services;
};

struct SearchCase
{
    const char *name;
    int mode;
    QString keyword;
    QString categoryId;
    int page;
    QString addressPiece; // place 6 as sent
    QString signedForm;   // place 6 as signed
    // Chooses between the two places a piece can take: true for cid, false for keyword. It has no
    // effect when the address piece is empty.
    bool right_after_app_key;
};

// The address and the signature the item search must give for one case.
std::pair<QString, QString> expectedSearch(const SearchCase &c)
{
    // The pieces stand in name order, and each but the first brings its own "&". The empty
    // "&sign=" holds the place of the signature, which can be computed only once all other pieces
    // are known.
    QStringList address{
        "app_key=12345678", "&end_commissionRate=9500", "&end_credit=5goldencrown", "&end_price=500000",
        "&fields=" + Fields, "&format=xml", "&method=taobao.taobaoke.items.get", "&nick=测试nick",
        "&page_no=" + QString::number(c.page), "&page_size=40", "&sign=", "&sort=credit_desc",
        "&start_commissionNum=5", "&start_commissionRate=1000", "&start_credit=1heart", "&start_price=1",
        "&timestamp=2010-05-01 09:05:03", "&v=2.0"};
    // The same parameters in the same order, without "=" and "&" and without sign, since a
    // signature cannot cover itself.
    QStringList signedForms{
        "app_key12345678", "end_commissionRate9500", "end_credit5goldencrown", "end_price500000",
        "fields" + Fields, "formatxml", "methodtaobao.taobaoke.items.get", "nick测试nick",
        "page_no" + QString::number(c.page), "page_size40", "sortcredit_desc", "start_commissionNum5",
        "start_commissionRate1000", "start_credit1heart", "start_price1", "timestamp2010-05-01 09:05:03", "v2.0"};
    if (!c.addressPiece.isEmpty()) {
        // cid sorts right after app_key; keyword between format and method.
        address.insert(c.right_after_app_key ? 1 : 6, c.addressPiece);
        // The same index fits both lists because their first six entries are the same parameters;
        // the sign piece, found only in the address, comes later.
        signedForms.insert(c.right_after_app_key ? 1 : 6, c.signedForm);
    }
    const QString signature = md5Upper(Secret + signedForms.join(QString()));
    // Looks for the exact empty piece, so this works once per list.
    address[address.indexOf("&sign=")] = "&sign=" + signature;
    return {Gateway + address.join(QString()), signature};
}

} // namespace

TEST_F(RequestTest, ItemSearchAddresses)
{
    // In the address each UTF-8 byte of the keyword is escaped, even plain letters: "s" becomes
    // %73 and 女 becomes %E5%A5%B3. The signed form keeps the keyword readable. Spaces are gone
    // from both forms. An empty keyword is still sent and signed by its name, while no mode sends
    // neither keyword nor category.
    const SearchCase cases[] = {
        {"worked example", QueryKeyword, "shoes", "0", 1, "&keyword=%73%68%6F%65%73", "keywordshoes", false},
        {"spaces removed", QueryKeyword, "red shoes", "0", 1, "&keyword=%72%65%64%73%68%6F%65%73",
         "keywordredshoes", false},
        {"Chinese keyword", QueryKeyword, "女装", "0", 1, "&keyword=%E5%A5%B3%E8%A3%85", "keyword女装", false},
        {"empty keyword", QueryKeyword, "", "0", 1, "&keyword=", "keyword", false},
        {"category 16", QueryCategory, "", "16", 1, "&cid=16", "cid16", true},
        {"page 12", QueryKeyword, "shoes", "0", 12, "&keyword=%73%68%6F%65%73", "keywordshoes", false},
        {"no mode", QueryNone, "shoes", "16", 3, "", "", false},
    };
    for (const SearchCase &c : cases) {
        SCOPED_TRACE(c.name);
        const auto [address, signature] = expectedSearch(c);
        EXPECT_EQ(services->requests().buildItemSearchUrl(c.mode, c.keyword, c.categoryId, c.page), address);
        EXPECT_EQ(signature.size(), 32);
    }
}

// The order and the bounds replace the values of their own pieces and
// nothing else; the default filters are the request above, byte for byte.
TEST_F(RequestTest, ItemSearchWithOrderAndBounds)
{
    struct Case
    {
        const char *name;
        SearchFilters filters;
        // Values are written as the address carries them, not as the filters hold them: 1050 cents
        // appear here as "10.5".
        QMap<QString, QString> pieces; // name -> value that differs from the default request
    };
    SearchFilters all;
    all.order = SearchOrder::PriceAscending;
    all.minPriceCents = 1050;
    all.maxPriceCents = 20000;
    all.minCreditLevel = 8; // 3diamond
    all.minCommissionRate = 1250;
    SearchFilters cheapOnly;
    cheapOnly.maxPriceCents = 999;
    SearchFilters freeToo;
    // Zero is a real bound and must be sent as "0"; treating it as not set would send the default
    // lowest price of 1 instead.
    freeToo.minPriceCents = 0;
    freeToo.order = SearchOrder::VolumeDescending;
    SearchFilters crowns;
    // Level 20 is 5goldencrown, the same value that end_credit carries, so the range narrows to a
    // single level.
    crowns.minCreditLevel = 20;
    crowns.order = SearchOrder::PriceDescending;
    SearchFilters creditFirst;
    // Asks for the order that the default already sends, so its list of changed pieces stays
    // empty.
    creditFirst.order = SearchOrder::CreditDescending;
    const Case cases[] = {
        {"default", SearchFilters(), {}},
        {"credit, highest first, is the default's value", creditFirst, {}},
        {"all bounds",
         all,
         {{"sort", "price_asc"}, {"start_price", "10.5"}, {"end_price", "200"}, {"start_credit", "3diamond"},
          {"start_commissionRate", "1250"}}},
        {"highest price only", cheapOnly, {{"end_price", "9.99"}}},
        {"lowest price 0, by sales", freeToo, {{"start_price", "0"}, {"sort", "volume_desc"}}},
        {"gold crowns, dearest first", crowns, {{"start_credit", "5goldencrown"}, {"sort", "price_desc"}}},
    };
    const SearchCase shoes{"shoes", QueryKeyword, "shoes", "0", 2, "&keyword=%73%68%6F%65%73", "keywordshoes", false};
    const QString defaultAddress = expectedSearch(shoes).first;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The expected address: the default one with the pieces replaced and signed again.
        QStringList pieces = defaultAddress.mid(Gateway.size()).split(QLatin1Char('&'));
        QStringList signedForms;
        // The loop changes the pieces in place and collects their signed forms in the same pass,
        // which keeps both in the same order.
        for (QString &piece : pieces) {
            const QString name = piece.section(QLatin1Char('='), 0, 0);
            if (c.pieces.contains(name))
                piece = name + "=" + c.pieces.value(name);
            // The address holds the keyword escaped but the signature covers it in plain form, so
            // its signed form cannot be cut out of the piece. The sign piece is left out of the
            // signed text altogether.
            if (name == "keyword")
                signedForms << "keywordshoes";
            else if (name != "sign")
                signedForms << piece.section(QLatin1Char('='), 0, 0) + piece.section(QLatin1Char('='), 1);
        }
        const QString signature = md5Upper(Secret + signedForms.join(QString()));
        // A second pass is needed because the signature is known only after the first has seen all
        // pieces. It replaces the one left over from the default address.
        for (QString &piece : pieces) {
            if (piece.startsWith("sign="))
                piece = "sign=" + signature;
        }
        EXPECT_EQ(services->requests().buildItemSearchUrl(QueryKeyword, "shoes", "0", 2, c.filters),
                  Gateway + pieces.join(QLatin1Char('&')));
        if (c.pieces.isEmpty()) {
            // Compares with the untouched address too, so a slip in the splitting and signing
            // above cannot hide a change to the default request.
            EXPECT_EQ(services->requests().buildItemSearchUrl(QueryKeyword, "shoes", "0", 2, c.filters), defaultAddress);
        }
    }

    // Bounds the platform would refuse are never built into a request.
    SearchFilters upsideDown;
    // A lowest price of 50 yuan over a highest of 1 yuan: the call must throw and return no
    // address.
    upsideDown.minPriceCents = 5000;
    upsideDown.maxPriceCents = 100;
    EXPECT_THROW(services->requests().buildItemSearchUrl(QueryKeyword, "shoes", "0", 1, upsideDown), Exception);
}

TEST_F(RequestTest, CategoryAddress)
{
    for (const QString &parent : {QStringLiteral("0"), QStringLiteral("50010788")}) {
        // Name order again: parent_cid falls between method and timestamp. The parent id is the
        // only part that differs between the two rounds.
        const QString signature = md5Upper(Secret + "app_key12345678fieldscid,parent_cid,name,is_parentformatxml"
                                                    "methodtaobao.itemcats.getparent_cid" +
                                           parent + "timestamp2010-05-01 09:05:03v2.0");
        EXPECT_EQ(services->requests().buildCategoryUrl(parent),
                  Gateway + "app_key=12345678&fields=cid,parent_cid,name,is_parent&format=xml"
                            "&method=taobao.itemcats.get&parent_cid=" +
                      parent + "&sign=" + signature + "&timestamp=2010-05-01 09:05:03&v=2.0");
    }
}

TEST_F(RequestTest, TheClockIsReadAtEachCall)
{
    const QString first = services->requests().buildCategoryUrl("0");
    // Replaces the clock between two calls on the same builder; a timestamp kept from the first
    // call would show up in the second address.
    services->requests().setClock([] { return QDateTime(QDate(2011, 12, 31), QTime(23, 59, 59)); });
    const QString second = services->requests().buildCategoryUrl("0");
    // The "&" on both sides makes sure the whole value is compared, not just its beginning.
    EXPECT_TRUE(first.contains("&timestamp=2010-05-01 09:05:03&"));
    EXPECT_TRUE(second.contains("&timestamp=2011-12-31 23:59:59&"));
}

// The timestamp is written digit by digit for four-digit years; every field
// keeps its leading zeros, and any other year is written as the date formatter
// writes it.
TEST_F(RequestTest, TimestampTexts)
{
    // The years 1000 and 9999 are the ends of the four-digit range; 999 and 10000 lie just outside
    // it.
    const QList<QDateTime> moments{
        QDateTime(QDate(2026, 1, 2), QTime(0, 0, 0)),     QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59)),
        QDateTime(QDate(1000, 10, 10), QTime(10, 10, 10)), QDateTime(QDate(9999, 9, 9), QTime(9, 9, 9)),
        QDateTime(QDate(999, 1, 1), QTime(1, 2, 3)),       QDateTime(QDate(10000, 1, 1), QTime(1, 2, 3)),
    };
    for (const QDateTime &moment : moments) {
        SCOPED_TRACE(moment.toString(Qt::ISODate).toStdString());
        // Captures the moment by value, so the clock stays usable after this round of the loop has
        // ended.
        services->requests().setClock([moment] { return moment; });
        const QString expected = "&timestamp=" + moment.toString("yyyy-MM-dd hh:mm:ss") + "&";
        EXPECT_TRUE(services->requests().buildCategoryUrl("0").contains(expected));
        EXPECT_TRUE(services->requests().buildItemSearchUrl(QueryKeyword, "x", "0", 1).contains(expected));
    }
    // The clock still stands at the last moment of the list. The text is spelled out here because
    // the expectations in the loop come from the date formatter itself; the year must keep all
    // five digits.
    EXPECT_TRUE(services->requests().buildCategoryUrl("0").contains("&timestamp=10000-01-01 01:02:03&"));
}

TEST_F(RequestTest, GatewayAndHelpers)
{
    const std::pair<QString, QString> gateways[] = {
        {"", DefaultGatewayUrl},
        {"http://127.0.0.1:1/router/rest", "http://127.0.0.1:1/router/rest?"},
        {"http://127.0.0.1:1/router/rest?", "http://127.0.0.1:1/router/rest?"},
    };
    for (const auto &[setting, expected] : gateways) {
        // Changed after the services were made, so the address must follow the present setting. An
        // empty one selects the default, and "?" is added only where it is missing.
        services->settings().setGateway(setting);
        EXPECT_EQ(services->requests().gatewayUrl(), expected);
    }

    const QStringList pieces{"app_key=k", "&b=2", "&sign=", "&a=1"};
    // A copy for comparison: signing needs the pieces sorted and without "&", but the caller's
    // list must stay as it was.
    const QStringList before = pieces;
    // Signed forms in order: the empty sign form, a1, app_keyk, b2 (digits before letters).
    EXPECT_EQ(services->requests().signParams(pieces), md5Upper(Secret + "a1app_keykb2"));
    EXPECT_EQ(pieces, before);
    services->settings().setGateway("http://127.0.0.1:1/r?");
    // Here app_key stays in front although a1 comes before it in the signed text; the other pieces
    // follow by name. The empty sign piece is passed through and not filled in.
    EXPECT_EQ(services->requests().buildRequestUrl(pieces), QString("http://127.0.0.1:1/r?app_key=k&a=1&b=2&sign="));
    // Letters are escaped as well as the space. The flag changes only how the space is written,
    // %20 or "+".
    EXPECT_EQ(RequestBuilder::urlEncode("a b", false), QString("%61%20%62"));
    EXPECT_EQ(RequestBuilder::urlEncode("a b", true), QString("%61+%62"));
}

} // namespace mirelo
