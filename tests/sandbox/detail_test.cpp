// The sandbox's affiliate detail method and its price shift, read by the
// client's own detail answer reader.

#include "client/answer_reader.h"
#include "gateway_client.h"
#include "test_support.h"

#include <cmath>
#include <gtest/gtest.h>

namespace mirelo {

using namespace sandboxtest;

namespace {

// The ids travel as one comma-separated value.
Params detailParams(const QStringList &ids)
{
    return {{"app_key", AppKey},
            {"fields", "num_iid,title,nick,price,pic_url,click_url"},
            {"format", "xml"},
            {"method", "taobao.taobaoke.items.detail.get"},
            {"num_iids", ids.join(',').toUtf8()},
            {"timestamp", OldTimestamp},
            {"v", "2.0"}};
}

// Gives an empty array when the request fails or the status isn't 200. The error answers checked
// below therefore have to arrive with status 200 as well.
QByteArray ask(const testsupport::Sandbox &sandbox, const Params &params)
{
    const auto result = httpGet(sandbox.port(), gatewayTarget(params));
    return result && result->status == 200 ? QByteArray::fromStdString(result->body) : QByteArray();
}

QList<Item> details(const QByteArray &answer)
{
    QList<Item> items;
    readItemDetailAnswer(answer, [&items](Item &&item) { items.append(std::move(item)); });
    return items;
}

// The first page of a search: ids and prices as the search answers them.
QList<QMap<QString, QString>> searchItems(const testsupport::Sandbox &sandbox)
{
    const auto result = httpGet(sandbox.port(), gatewayTarget(itemSearchParams(QByteArrayLiteral("连衣裙"), 1)));
    return result ? readAnswer(QByteArray::fromStdString(result->body)).items : QList<QMap<QString, QString>>();
}

TEST(SandboxDetail, AnswersUpToTenIdsAndLeavesUnknownOnesOut)
{
    testsupport::Sandbox sandbox;
    ASSERT_TRUE(sandbox.isRunning());
    const QList<QMap<QString, QString>> found = searchItems(sandbox);
    // Eleven items are needed because the request over the limit below uses found[0] to found[10].
    ASSERT_GE(found.size(), 11);
    QStringList ids;
    for (int i = 0; i < 9; ++i)
        ids << found[i].value("num_iid");
    // This is the tenth id, so the request is just within the limit and only the unknown id may be
    // missing from the nine items answered.
    ids << "999999999999"; // no such item

    const QList<Item> items = details(ask(sandbox, detailParams(ids)));
    ASSERT_EQ(items.size(), 9);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(items[i].num_iid, found[i].value("num_iid"));
        EXPECT_EQ(items[i].price, found[i].value("price"));
        EXPECT_EQ(items[i].click_url, found[i].value("click_url")) << "the detail's own link";
        EXPECT_FALSE(items[i].title.contains("<span")) << "no keyword marks";
    }

    // The unknown id gives way to a real one before the eleventh is added, so the number of ids is
    // the only thing wrong with this request.
    ids.replace(9, found[9].value("num_iid"));
    ids << found[10].value("num_iid"); // eleven
    QString code, msg;
    ASSERT_TRUE(readErrorAnswer(ask(sandbox, detailParams(ids)), &code, &msg));
    EXPECT_EQ(code, "41");
    EXPECT_TRUE(msg.contains("num_iids")) << msg.toStdString();
    // An id that isn't a number gets the same error code as too many ids.
    ASSERT_TRUE(readErrorAnswer(ask(sandbox, detailParams({"12a"})), &code, &msg));
    EXPECT_EQ(code, "41");
}

TEST(SandboxDetail, PriceShiftLowersEveryPriceAnswered)
{
    // Two sandboxes run side by side, and the test relies on both answering the same search with
    // the same items in the same order.
    testsupport::Sandbox plain;
    testsupport::Sandbox shifted({"--price-shift", "10"});
    ASSERT_TRUE(plain.isRunning() && shifted.isRunning());
    const QList<QMap<QString, QString>> before = searchItems(plain);
    const QList<QMap<QString, QString>> after = searchItems(shifted);
    ASSERT_FALSE(before.isEmpty());
    ASSERT_EQ(before.size(), after.size());
    QStringList ids;
    for (qsizetype i = 0; i < before.size(); ++i) {
        ASSERT_EQ(before[i].value("num_iid"), after[i].value("num_iid"));
        // Works in whole cents, rounding because a decimal price times 100 may land just beside
        // the whole number. For example, 10.05 becomes 1005 cents, 90 percent of that is 904.5,
        // and llround takes it up to 905.
        const qint64 cents = std::llround(before[i].value("price").toDouble() * 100);
        const qint64 lowered = std::llround(double(cents) * 90 / 100.0);
        // The cents are padded to two digits: 905 gives 9 and 5, written as 9.05 and not 9.5.
        EXPECT_EQ(after[i].value("price"), QString::number(lowered / 100) + '.' + QString::number(lowered % 100).rightJustified(2, '0'))
            << "was " << before[i].value("price").toStdString();
        // Ten ids are the most one detail request may carry.
        if (ids.size() < 10)
            ids << before[i].value("num_iid");
    }
    // The detail method must show the lowered price as well. The ids were taken from the start of
    // the search and the answer keeps their order, so one index fits both lists.
    const QList<Item> items = details(ask(shifted, detailParams(ids)));
    ASSERT_EQ(items.size(), ids.size());
    for (qsizetype i = 0; i < items.size(); ++i)
        EXPECT_EQ(items[i].price, after[i].value("price"));
}

} // namespace

} // namespace mirelo
