// A gateway that never answers a category query. As found in review: a
// search clicked during start-up was sent 30 s later, queued behind the
// start-up category query until that one timed out. A page load now goes
// before queued category queries, and a running one is abandoned for it and
// asked again after it.

#include "common/gateway_client.h"
#include "hostile_fixture.h"

#include <QObject>
#include <gtest/gtest.h>
#include <vector>

namespace mirelo {

using namespace hostile;

namespace {

const QByteArray PageXml = "<?xml version=\"1.0\" encoding=\"utf-8\"?><taobaoke_items_get_response><taobaoke_items>"
                           "<taobaoke_item><num_iid>1</num_iid><title>t</title></taobaoke_item>"
                           "</taobaoke_items></taobaoke_items_get_response>";

TEST(HostileGatewayQueue, APageLoadNeverWaitsBehindACategoryQuery)
{
    struct Case
    {
        const char *name;
        int categoriesBefore; // category queries asked for before the page, the first at the gateway
        int categoriesAfter;
    };
    const Case cases[] = {
        {"one category query the gateway holds", 1, 0},
        {"one held and two queued behind it", 3, 0},
        {"honest order: the page, then a category query", 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FixtureServer server;
        ASSERT_TRUE(server.isRunning());
        server.serveStall("/cats");
        server.serve("/page", PageXml);
        // Far longer than the waits below: only the order of the queue can
        // bring the page in time.
        FetchOptions options;
        options.stallTimeoutMs = 120000;
        options.totalTimeoutMs = 120000;
        GatewayClient client(options);
        std::vector<quint64> delivered;
        std::vector<bool> answered;
        QObject::connect(&client, &GatewayClient::itemPageLoaded, [&](quint64 id, const ItemPageAnswer &answer) {
            delivered.push_back(id);
            answered.push_back(answer.answered);
        });
        QObject::connect(&client, &GatewayClient::categoriesLoaded, [&](quint64 id, const CategoryAnswer &answer) {
            delivered.push_back(id);
            answered.push_back(answer.answered);
        });

        std::vector<quint64> categories;
        for (int i = 0; i < c.categoriesBefore; ++i)
            categories.push_back(client.loadCategories(server.url("/cats"), QString::number(7 + i)));
        if (c.categoriesBefore > 0) {
            ASSERT_TRUE(waitUntil([&] { return server.countRequests("/cats") == 1; })) << "the first is at the gateway";
        }
        const quint64 page = client.loadItemPage(server.url("/page"));
        for (int i = 0; i < c.categoriesAfter; ++i)
            categories.push_back(client.loadCategories(server.url("/cats"), QString::number(20 + i)));

        ASSERT_TRUE(waitUntil([&] { return !delivered.empty(); }, 20000)) << "the page waited behind the categories";
        EXPECT_EQ(delivered.front(), page);
        EXPECT_TRUE(answered.front());
        for (quint64 id : categories)
            EXPECT_TRUE(client.isPending(id)) << "a category query was dropped";

        // The gateway fails the held queries: every one is still asked and delivered (empty), in order.
        server.releaseStalled();
        ASSERT_TRUE(waitUntil([&] { return delivered.size() == 1 + categories.size(); }, 20000));
        std::vector<quint64> expected{page};
        expected.insert(expected.end(), categories.begin(), categories.end());
        EXPECT_EQ(delivered, expected);
        // The page went out once; the held query was asked again after it.
        EXPECT_EQ(server.countRequests("/page"), 1);
        EXPECT_EQ(server.countRequests("/cats"), int(categories.size()) + (c.categoriesBefore > 0 ? 1 : 0));
    }
}

} // namespace

} // namespace mirelo
