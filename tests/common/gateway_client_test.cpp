// Page and category loads off the asking thread, against a small gateway of
// the test's own on 127.0.0.1: answers come back on the client's thread in the
// order asked for, apply to the stores as the synchronous load does, and a
// cancelled, stale or abandoned load delivers nothing and ends at once.

#include "common/app_services.h"
#include "common/gateway_client.h"
#include "common/page_loader.h"
#include "common_fixture.h"
#include "stand_in_gateway.h"
#include "wait_for.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

namespace mirelo {

using namespace commontest;

namespace {

const char *const ItemAnswerXml = R"(<?xml version="1.0" encoding="utf-8"?>
<taobaoke_items_get_response>
  <taobaoke_items>
    <taobaoke_item><num_iid>11</num_iid><title>第一</title><pic_url>http://127.0.0.1:1/p11</pic_url>
      <commission>10</commission><volume>5</volume></taobaoke_item>
    <taobaoke_item><title>no id</title><pic_url>http://127.0.0.1:1/px</pic_url></taobaoke_item>
    <taobaoke_item><num_iid>12</num_iid><num_iid>12b</num_iid><title>second</title></taobaoke_item>
  </taobaoke_items>
  <total_results>3</total_results>
  <taobaoke_items>
    <taobaoke_item><num_iid>13</num_iid><title>third</title><pic_url>http://127.0.0.1:1/p13</pic_url></taobaoke_item>
  </taobaoke_items>
</taobaoke_items_get_response>)";

using testsupport::waitUntil;

// What a client delivered, and on which thread.
struct Deliveries
{
    explicit Deliveries(GatewayClient &client)
    {
        QObject::connect(&client, &GatewayClient::itemPageLoaded, [this](quint64 id, const ItemPageAnswer &answer) {
            order.push_back(id);
            pages[id] = answer;
            threads.push_back(QThread::currentThread());
        });
        QObject::connect(&client, &GatewayClient::categoriesLoaded, [this](quint64 id, const CategoryAnswer &answer) {
            order.push_back(id);
            categories[id] = answer;
            threads.push_back(QThread::currentThread());
        });
    }
    bool has(quint64 id) const { return std::find(order.begin(), order.end(), id) != order.end(); }

    std::vector<quint64> order;
    std::map<quint64, ItemPageAnswer> pages;
    std::map<quint64, CategoryAnswer> categories;
    std::vector<QThread *> threads;
};

// A record of the hooks' calls, to compare two ways of loading one answer.
struct HookLog
{
    PageLoadHooks hooks(AppServices &services)
    {
        PageLoadHooks h;
        h.addRow = [this, &services](const QString &id) {
            events << QStringLiteral("row %1 listed %2").arg(id).arg(services.pages().items().count());
        };
        h.jobsQueued = [this, &services](const QList<PictureJob> &jobs) {
            events << QStringLiteral("%1 jobs listed %2").arg(jobs.size()).arg(services.pages().items().count());
        };
        return h;
    }
    QStringList events;
};

QStringList listed(const AppServices &services)
{
    QStringList out;
    for (int i = 0; i < services.pages().items().count(); ++i) {
        const Item &item = services.pages().items().at(i);
        out << QStringLiteral("%1|%2|%3|%4|%5").arg(item.num_iid, item.title).arg(item.cashback).arg(item.volume)
                   .arg(item.picture ? "picture" : "none");
    }
    return out;
}

class GatewayClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        app.writeSkin(standardSettings());
        services = app.make();
        services->settings().setGateway(gateway.base() + "/router/rest");
        services->requests().setClock([] { return QDateTime(QDate(2010, 5, 1), QTime(9, 5, 3)); });
    }

    QString slow(const QString &address) const
    {
        QString out = address;
        return out.replace(gateway.base() + "/router/rest", gateway.base() + "/slow/router/rest");
    }

    StandInGateway gateway{ItemAnswerXml};
    TestApp app;
    std::unique_ptr<AppServices> services;
};

} // namespace

TEST_F(GatewayClientTest, AnswersArriveOnTheClientsThreadInTheOrderAskedFor)
{
    GatewayClient client(services->requests().answerFetch());
    Deliveries got(client);
    const quint64 page = client.loadItemPage(services->requests().buildItemSearchUrl(QueryKeyword, "shoes", "0", 3));
    const quint64 cats = client.loadCategories(services->requests().buildCategoryUrl("7"), "7");
    EXPECT_NE(page, cats);
    EXPECT_TRUE(client.isLoading());
    EXPECT_TRUE(client.isPending(page));

    ASSERT_TRUE(waitUntil([&] { return got.order.size() == 2; }));
    EXPECT_EQ(got.order, (std::vector<quint64>{page, cats}));
    for (QThread *thread : got.threads)
        EXPECT_EQ(thread, QThread::currentThread());
    EXPECT_FALSE(client.isLoading());

    const ItemPageAnswer &answer = got.pages[page];
    EXPECT_TRUE(answer.answered);
    EXPECT_EQ(answer.rowIds(), QStringList({"11", "12", "12b", "13"}));
    ASSERT_EQ(answer.collections.size(), 2);
    ASSERT_EQ(answer.collections[0].items.size(), 3);
    EXPECT_TRUE(answer.collections[0].complete);
    EXPECT_TRUE(answer.collections[0].items[1].rowIds.isEmpty()); // listed with no row
    EXPECT_EQ(answer.collections[0].items[0].job.pic_url, QString("http://127.0.0.1:1/p11"));
    EXPECT_EQ(answer.collections[1].items[0].record.title, QString("third"));

    const CategoryAnswer &categories = got.categories[cats];
    EXPECT_TRUE(categories.answered);
    EXPECT_EQ(categories.parentId, QString("7"));
    ASSERT_EQ(categories.categories.size(), 3);
    EXPECT_EQ(categories.categories[0].name, QString("女装"));
    EXPECT_EQ(categories.categories[2].cid, QString("103"));

    const auto targets = gateway.targets();
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_NE(targets[0].find("method=taobao.taobaoke.items.get"), std::string::npos);
    EXPECT_NE(targets[0].find("&page_no=3&"), std::string::npos);
    EXPECT_NE(targets[1].find("method=taobao.itemcats.get"), std::string::npos);
}

// The same answer loaded on the GUI thread and loaded off it: the gateway sees
// the same request, and the stores and hooks end the same, in the same order.
TEST_F(GatewayClientTest, AnAnswerAppliesAsTheSynchronousLoadDoes)
{
    const QString address = services->requests().buildItemSearchUrl(QueryKeyword, "女装 red", "0", 2);
    HookLog direct;
    ASSERT_TRUE(loadItemPageInto(*services, address, direct.hooks(*services)));
    const QStringList directItems = listed(*services);
    QStringList directCategories;
    ASSERT_TRUE(loadCategoriesInto(*services, "7", [&](const Category &record, int parent) {
        directCategories << QStringLiteral("%1 under %2, %3 stored").arg(record.cid).arg(parent).arg(services->pages().categories().size());
    }));

    services->pages().items().clear();
    services->pages().clearCategories();
    GatewayClient client(services->requests().answerFetch());
    Deliveries got(client);
    const quint64 page = client.loadItemPage(address);
    const quint64 cats = client.loadCategories(services->requests().buildCategoryUrl("7"), "7");
    ASSERT_TRUE(waitUntil([&] { return got.order.size() == 2; }));

    HookLog applied;
    ASSERT_TRUE(applyItemPage(*services, got.pages[page], applied.hooks(*services)));
    EXPECT_EQ(applied.events, direct.events);
    EXPECT_EQ(listed(*services), directItems);
    QStringList appliedCategories;
    ASSERT_TRUE(applyCategories(*services, got.categories[cats], [&](const Category &record, int parent) {
        appliedCategories << QStringLiteral("%1 under %2, %3 stored").arg(record.cid).arg(parent).arg(services->pages().categories().size());
    }));
    EXPECT_EQ(appliedCategories, directCategories);
    EXPECT_EQ(appliedCategories.first(), QString("101 under 7, 1 stored"));

    const auto targets = gateway.targets();
    ASSERT_EQ(targets.size(), 4u);
    EXPECT_EQ(targets[2], targets[0]);
    EXPECT_EQ(targets[3], targets[1]);
    // Sanity of the log itself: rows come before their record is listed.
    EXPECT_EQ(direct.events.mid(0, 2), QStringList({"row 11 listed 0", "row 12 listed 2"}));
}

TEST_F(GatewayClientTest, FailedAnswersAreDeliveredEmpty)
{
    GatewayClient client(services->requests().answerFetch());
    Deliveries got(client);
    const quint64 broken = client.loadItemPage(gateway.base() + "/broken");
    const quint64 notXml = client.loadItemPage(gateway.base() + "/not-xml");
    const quint64 nobody = client.loadCategories("http://127.0.0.1:1/router/rest?method=x", "5");
    ASSERT_TRUE(waitUntil([&] { return got.order.size() == 3; }));
    EXPECT_FALSE(got.pages[broken].answered);
    EXPECT_TRUE(got.pages[broken].collections.isEmpty());
    EXPECT_TRUE(got.pages[notXml].answered); // fetched; the page it shows is empty
    EXPECT_TRUE(got.pages[notXml].collections.isEmpty());
    EXPECT_FALSE(got.categories[nobody].answered);
    EXPECT_EQ(got.categories[nobody].parentId, QString("5"));

    HookLog log;
    EXPECT_FALSE(applyItemPage(*services, got.pages[broken], log.hooks(*services)));
    EXPECT_TRUE(log.events.isEmpty());
    EXPECT_TRUE(services->pages().items().isEmpty());
}

TEST_F(GatewayClientTest, ACancelledLoadDeliversNothingAndFreesTheWorkerAtOnce)
{
    GatewayClient client(services->requests().answerFetch()); // 15 s to connect, 30 s without a byte
    Deliveries got(client);
    const QString address = services->requests().buildItemSearchUrl(QueryKeyword, "shoes", "0", 1);
    const quint64 held = client.loadItemPage(slow(address));
    ASSERT_TRUE(waitUntil([&] { return gateway.slowWaiting() == 1; }));
    const quint64 queued = client.loadItemPage(address + "&queued=1");

    QElapsedTimer timer;
    timer.start();
    client.cancel(queued);
    client.cancel(held);
    EXPECT_FALSE(client.isPending(held));
    const quint64 after = client.loadItemPage(address);
    ASSERT_TRUE(waitUntil([&] { return got.has(after); }));
    // Far below the fetch bounds the held answer would otherwise wait out.
    EXPECT_LT(timer.elapsed(), 10000);
    EXPECT_FALSE(got.has(held));
    EXPECT_FALSE(got.has(queued));
    EXPECT_FALSE(client.isLoading());

    // The queued load was never sent: the gateway saw only the last one (the
    // held request records itself when it is released, which it never is here).
    const auto targets = gateway.targets();
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_EQ(targets[0].find("queued"), std::string::npos);
}

TEST_F(GatewayClientTest, DestroyingTheClientDuringALoadReturnsAtOnce)
{
    auto client = std::make_unique<GatewayClient>(services->requests().answerFetch());
    bool delivered = false;
    QObject::connect(client.get(), &GatewayClient::itemPageLoaded, [&] { delivered = true; });
    client->loadItemPage(slow(services->requests().buildItemSearchUrl(QueryKeyword, "shoes", "0", 1)));
    client->loadCategories(services->requests().buildCategoryUrl("0"), "0");
    ASSERT_TRUE(waitUntil([&] { return gateway.slowWaiting() == 1; }));

    QElapsedTimer timer;
    timer.start();
    client.reset();
    // Waiting for the held answer would last until the gateway releases it,
    // which it does only below.
    EXPECT_LT(timer.elapsed(), 10000);
    gateway.release();
    QCoreApplication::processEvents();
    EXPECT_FALSE(delivered);
    // The queued category query was never sent.
    for (const std::string &target : gateway.targets())
        EXPECT_EQ(target.find("itemcats"), std::string::npos) << target;
}

// An answer read before its load was cancelled, waiting in the event queue,
// is dropped; the next load's answer comes.
TEST_F(GatewayClientTest, AStaleAnswerIsDropped)
{
    GatewayClient client(services->requests().answerFetch());
    Deliveries got(client);
    const QString address = services->requests().buildItemSearchUrl(QueryKeyword, "shoes", "0", 1);
    const quint64 stale = client.loadItemPage(address);
    // Let the answer be fetched and posted without running the event loop.
    QElapsedTimer timer;
    timer.start();
    while (gateway.targets().empty() && timer.elapsed() < 10000)
        QThread::msleep(5);
    ASSERT_EQ(gateway.targets().size(), 1u);
    QThread::msleep(300);
    client.cancel(stale);
    const quint64 fresh = client.loadItemPage(address);
    ASSERT_TRUE(waitUntil([&] { return got.has(fresh); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(got.order, std::vector<quint64>{fresh});
}

TEST_F(GatewayClientTest, CancelAllDropsEveryLoad)
{
    GatewayClient client(services->requests().answerFetch());
    Deliveries got(client);
    const QString address = services->requests().buildItemSearchUrl(QueryKeyword, "shoes", "0", 1);
    client.loadItemPage(slow(address));
    client.loadCategories(services->requests().buildCategoryUrl("0"), "0");
    ASSERT_TRUE(waitUntil([&] { return gateway.slowWaiting() == 1; }));
    client.cancelAll();
    EXPECT_FALSE(client.isLoading());
    const quint64 after = client.loadCategories(services->requests().buildCategoryUrl("7"), "7");
    ASSERT_TRUE(waitUntil([&] { return got.has(after); }, 10000));
    EXPECT_EQ(got.order, std::vector<quint64>{after});
}

} // namespace mirelo
