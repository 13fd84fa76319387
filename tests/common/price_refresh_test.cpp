// The favourites' price refresh: its calls and the signed detail request,
// checked against a signature computed here with an independent MD5.

#include "common/price_refresh.h"
#include "common_fixture.h"

#include <QCryptographicHash>
#include <gtest/gtest.h>

namespace mirelo {

using namespace commontest;

namespace {

// Consecutive ids in ascending order: numbered(1, 3) gives "1", "2", "3".
QStringList numbered(int first, int count)
{
    QStringList ids;
    for (int i = 0; i < count; ++i)
        ids << QString::number(first + i);
    return ids;
}

TEST(PriceRefresh, CallsTakeTenIdsEachAndOnlyItemIds)
{
    struct Case
    {
        const char *name;
        QStringList ids;
        // The number of ids in each expected call, in call order; an empty list means no call at
        // all.
        QList<int> sizes;
    };
    // The repeated 7 is sent once, which leaves two ids. In the last list only "9" passes: the
    // others hold a parameter separator, nothing, a letter, a digit outside ASCII, or 21 digits.
    const Case cases[] = {
        {"none", {}, {}},
        {"one", {"5"}, {1}},
        {"ten", numbered(1, 10), {10}},
        {"eleven", numbered(1, 11), {10, 1}},
        {"a thousand", numbered(1000, 1000), QList<int>(100, 10)},
        {"twice the same", {"7", "8", "7"}, {2}},
        {"not item ids", {"1&method=x", "", "12a", "٣", "123456789012345678901", "9"}, {1}},
    };
    for (const Case &c : cases) {
        const QList<QStringList> calls = detailCalls(c.ids);
        QList<int> sizes;
        for (const QStringList &call : calls)
            sizes << int(call.size());
        EXPECT_EQ(sizes, c.sizes) << c.name;
    }
    EXPECT_EQ(detailCalls(numbered(1, 11)).last(), QStringList{"11"}) << "in their order";
}

TEST(PriceRefresh, TheDetailRequestIsSignedLikeTheSearch)
{
    TestApp app;
    auto settings = standardSettings();
    // Set without the closing "?", which the expected address below does have.
    settings.insert("Gateway", "http://127.0.0.1:8790/router/rest");
    app.writeSkin(settings);
    const auto services = app.make();
    const QDateTime now(QDate(2010, 5, 1), QTime(9, 5, 3));
    const QString fields = QStringLiteral("num_iid,title,nick,pic_url,price,click_url,shop_click_url,seller_credit_score,"
                                          "item_location,volume");
    const QString nick = QStringLiteral("测试nick");
    // The signed text is the secret followed by each name and its value in name order, with no "="
    // or "&" between them. It is hashed as UTF-8 and written in upper-case hex.
    const QString signature = QString::fromLatin1(
        QCryptographicHash::hash(("secretsecret" "app_key12345678fields" + fields + "formatxml"
                                  "methodtaobao.taobaoke.items.detail.getnick" + nick + "num_iids11,22,33"
                                  "timestamp2010-05-01 09:05:03v2.0")
                                     .toUtf8(),
                                 QCryptographicHash::Md5)
            .toHex()
            .toUpper());
    // The sign parameter takes its place by name, between num_iids and timestamp, but is not part
    // of the text that was signed.
    EXPECT_EQ(buildItemDetailUrl(services->requests(), services->settings(), {"11", "22", "33"}, now),
              "http://127.0.0.1:8790/router/rest?app_key=12345678&fields=" + fields +
                  "&format=xml&method=taobao.taobaoke.items.detail.get&nick=" + nick +
                  "&num_iids=11,22,33&sign=" + signature + "&timestamp=2010-05-01 09:05:03&v=2.0");
}

} // namespace

} // namespace mirelo
