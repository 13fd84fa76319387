// Page, category and favourites loads against a small gateway of the test's
// own on 127.0.0.1.

#include "common/app_services.h"
#include "common/page_loader.h"
#include "common_fixture.h"
#include "stand_in_gateway.h"
#include "wait_for.h"

#include <QCoreApplication>
#include <QFile>

#include <gtest/gtest.h>

namespace mirelo {

using namespace commontest;

namespace {

// Runs the synchronous page, category and favourites loads against a local gateway and checks what
// each leaves behind: records in the page stores, hook calls, picture signals and the request the
// gateway saw. The fixture builds the services over a test skin and points them at that gateway,
// which serves this answer as its item page. The answer holds two separate item lists, 11 and 12
// in the first and 13 in the second, so a test can tell work done per list from work done per
// page.
const char *const ItemAnswer = R"(<?xml version="1.0" encoding="utf-8"?>
<taobaoke_items_get_response>
  <taobaoke_items>
    <taobaoke_item><num_iid>11</num_iid><title>第一</title><pic_url>http://127.0.0.1:1/p11</pic_url>
      <commission>10</commission><volume>5</volume></taobaoke_item>
    <taobaoke_item><num_iid>12</num_iid><title>second</title><pic_url>http://127.0.0.1:1/p12</pic_url></taobaoke_item>
  </taobaoke_items>
  <total_results>3</total_results>
  <taobaoke_items>
    <taobaoke_item><num_iid>13</num_iid><title>third</title><pic_url>http://127.0.0.1:1/p13</pic_url></taobaoke_item>
  </taobaoke_items>
</taobaoke_items_get_response>)";

// Gives a visible marker for a missing parameter, so a failed comparison tells "not sent" from
// "sent empty".
std::string param(const std::multimap<std::string, std::string> &params, const std::string &name)
{
    const auto it = params.find(name);
    return it == params.end() ? std::string("<absent>") : it->second;
}

class PageLoaderTest : public ::testing::Test
{
protected:
    // The skin has to be written before the services are made from it; the gateway address is then
    // overridden on the live settings. The fixed clock makes the signed timestamp predictable.
    void SetUp() override
    {
        app.writeSkin(standardSettings());
        services = app.make();
        services->settings().setGateway(gateway.base() + "/router/rest");
        services->requests().setClock([] { return QDateTime(QDate(2010, 5, 1), QTime(9, 5, 3)); });
    }

    // Members are destroyed in reverse order, so the services go before the test files and the
    // gateway they work with.
    StandInGateway gateway{ItemAnswer};
    TestApp app;
    std::unique_ptr<AppServices> services;
};

} // namespace

TEST_F(PageLoaderTest, AnItemPageBecomesRecordsRowsAndOneJobListPerCollection)
{
    QStringList rows;
    int jobLists = 0;
    PageLoadHooks hooks;
    hooks.addRow = [&](const QString &id) {
        rows.append(id);
        // Rows come as soon as an id is read, before the record is listed.
        EXPECT_EQ(services->pages().items().findFirst(id), nullptr);
    };
    hooks.jobsQueued = [&](const QList<PictureJob> &) { ++jobLists; };
    const QString address = services->requests().buildItemSearchUrl(QueryKeyword, "red shoes", "0", 2);
    ASSERT_TRUE(loadItemPageInto(*services, address, hooks));

    EXPECT_EQ(rows, QStringList({"11", "12", "13"}));
    // One call for the list with 11 and 12, one for the list with 13; a call per item would give
    // 3, a call per page 1.
    EXPECT_EQ(jobLists, 2);
    ASSERT_EQ(services->pages().items().count(), 3);
    EXPECT_EQ(services->pages().items().at(0).title, QString("第一"));
    // The answer gives item 11 a commission of 10, so 2.8 is a figure worked out during the load,
    // not a field copied from the XML.
    EXPECT_DOUBLE_EQ(services->pages().items().at(0).cashback, 2.8);
    EXPECT_EQ(services->pages().items().at(2).num_iid, QString("13"));

    // The gateway received exactly the values that were signed.
    const auto requests = gateway.requests();
    ASSERT_EQ(requests.size(), 1u);
    // The space in "red shoes" is gone from the keyword that is sent.
    EXPECT_EQ(param(requests[0], "keyword"), "redshoes");
    EXPECT_EQ(param(requests[0], "timestamp"), "2010-05-01 09:05:03");
    EXPECT_EQ(param(requests[0], "nick"), "测试nick");
    EXPECT_EQ(param(requests[0], "page_no"), "2");
}

TEST_F(PageLoaderTest, ThePagesPicturesComeFromTheLoaderDecoded)
{
    // Every picture is cached already, so the loader makes no request.
    for (const char *id : {"11", "12", "13"})
        ASSERT_TRUE(writeFileBytes(app.file(QString("temp/%1.jpg").arg(id)), makeJpeg(4, 4)));

    QStringList ready;
    QList<QSize> sizes;
    // Connected before the load starts, so that no picture is missed. With qApp as context the
    // lambda runs on the application's thread, where the two lists can be filled without a lock.
    QObject::connect(&services->pictures(), &PictureLoader::pictureReady, qApp, [&](const QString &id, const QImage &p) {
        ready.append(id);
        sizes.append(p.size());
    });
    PageLoadHooks hooks;
    hooks.loadPictures = true;
    ASSERT_TRUE(loadItemPageInto(*services, services->requests().buildItemSearchUrl(QueryKeyword, "shoes", "0", 1), hooks));

    // The load returns before the pictures are in; the event loop has to run until the loader is
    // idle before order and sizes can be compared.
    EXPECT_TRUE(testsupport::waitUntil([&] { return services->pictures().isIdle(); }));
    EXPECT_EQ(ready, QStringList({"11", "12", "13"})) << "cached pictures come in the page's order";
    EXPECT_EQ(sizes, QList<QSize>(3, services->pictures().pictureSize())) << "decoded to the row's size";
    EXPECT_TRUE(services->pictures().isIdle());
}

TEST_F(PageLoaderTest, FailedFetchesReadNothing)
{
    // Both hooks share one counter, checked after the loop, so a single call of either kind for
    // any of the addresses fails the test.
    int calls = 0;
    PageLoadHooks hooks;
    hooks.addRow = [&](const QString &) { ++calls; };
    hooks.jobsQueued = [&](const QList<PictureJob> &) { ++calls; };
    const QString addresses[] = {
        gateway.base() + "/broken",                          // an error status with an answer body
        "http://127.0.0.1:1/router/rest?method=x",           // nobody listens
        "file:///etc/passwd",                                // not a web address
    };
    for (const QString &address : addresses) {
        SCOPED_TRACE(address.toStdString());
        EXPECT_FALSE(loadItemPageInto(*services, address, hooks));
    }
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(services->pages().items().isEmpty());
}

TEST_F(PageLoaderTest, CategoriesGoUnderTheParentThatWasAskedFor)
{
    struct Case
    {
        QString parent;
        int parentNumber;
    };
    // The parent goes out as text but reaches the callback as a number: "16" becomes 16, while
    // "abc", which is no number, becomes 0 like the real "0".
    const Case cases[] = {{"16", 16}, {"0", 0}, {"abc", 0}};
    int expectedRecords = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.parent.toStdString());
        QList<QPair<QString, int>> added;
        ASSERT_TRUE(loadCategoriesInto(*services, c.parent, [&](const Category &record, int parent) {
            added.append({record.cid, parent});
        }));
        EXPECT_EQ(added, (QList<QPair<QString, int>>{{"101", c.parentNumber}, {"102", c.parentNumber},
                                                     {"103", c.parentNumber}}));
        // Loads add to the store and do not replace it, even though the same three ids come back
        // each time: 3, 6, then 9 records.
        expectedRecords += 3;
        EXPECT_EQ(services->pages().categories().size(), expectedRecords);
        // The gateway gets the parent text unchanged, "abc" included; only the callback's number
        // falls back to 0.
        EXPECT_EQ(param(gateway.requests().back(), "parent_cid"), c.parent.toStdString());
    }
    EXPECT_EQ(services->pages().categories().at(0).name, QString("女装"));
    EXPECT_TRUE(services->pages().categories().at(2).is_parent.isEmpty());

    // Nobody listens on this port, so the fetch fails: the load returns false and adds no
    // category.
    services->settings().setGateway("http://127.0.0.1:1/router/rest");
    bool called = false;
    EXPECT_FALSE(loadCategoriesInto(*services, "0", [&](const Category &, int) { called = true; }));
    EXPECT_FALSE(called);
}

TEST_F(PageLoaderTest, ACategoryRequestThatCannotBeBuiltThrows)
{
    // A credential that cannot be read stops the load while the request is being built. That is
    // reported by an exception, unlike a failed fetch, which returns false, and nothing reaches
    // the gateway.
    services->settings().setProtectedCredential(Settings::Credential::AppKey, "not a protected value");
    EXPECT_THROW(loadCategoriesInto(*services, "0", {}), Exception);
    EXPECT_TRUE(gateway.requests().empty());
}

TEST_F(PageLoaderTest, FavouritesReplaceThePictureList)
{
    ASSERT_TRUE(app.createFavourites());
    // The old services are dropped first; assigning directly would build the new ones while the
    // old still existed. The new ones start with the favourites already created.
    services.reset();
    services = app.make();
    Item record;
    record.num_iid = "77";
    record.pic_url = "http://127.0.0.1:1/p77";
    // Adding a favourite passes only the id, so the record is listed first to supply the rest.
    // Clearing the list afterwards ensures that 77 can only come back from the favourites.
    services->pages().items().append(record);
    services->favourites().add("77");
    services->pages().items().clear();
    // The picture is put in the cache because nobody answers at the record's picture address.
    ASSERT_TRUE(writeFileBytes(app.file("temp/77.jpg"), makeJpeg(4, 4)));

    QStringList ready;
    QObject::connect(&services->pictures(), &PictureLoader::pictureReady, qApp,
                     [&](const QString &id, const QImage &) { ready.append(id); });
    PageLoadHooks hooks;
    hooks.loadPictures = true;
    listFavouritesInto(*services, hooks);
    EXPECT_TRUE(testsupport::waitUntil([&] { return !ready.isEmpty(); }));
    EXPECT_EQ(ready, QStringList({"77"}));
    EXPECT_EQ(services->pages().pageIds(), QStringList({"77"}));
}

} // namespace mirelo
