// What the empty item list says after a load that brought no rows: no
// results, a gateway that cannot be reached (named), the gateway's error
// answer, and the empty favourites. Each case is a real search or click; what
// is checked is the line the list shows and that it is drawn in the list.

#include "window_fixture.h"

#include <QTest>

namespace mirelo {

namespace {

// Dark pixels (text) in the middle band of the list's viewport.
int textPixelsShown(ItemListView *list)
{
    const QImage shown = list->viewport()->grab().toImage();
    const int middle = shown.height() / 2;
    int dark = 0;
    for (int y = middle - 20; y <= middle + 20; ++y)
        for (int x = 0; x < shown.width(); ++x)
            dark += qGray(shown.pixel(x, y)) < 140 ? 1 : 0;
    return dark;
}

void typeAndSearch(MainWindow &w, const QString &keyword)
{
    QLineEdit *box = control<QLineEdit>(w, "E_Serch");
    QTest::mouseClick(box, Qt::LeftButton);
    box->selectAll();
    QTest::keyClicks(box, keyword);
    QTest::mouseClick(control<PictureButton>(w, "b_Srech"), Qt::LeftButton);
}

TEST_F(WindowTest, TheEmptyListSaysWhyItIsEmpty)
{
    const struct
    {
        const char *name;
        QStringList packOptions;   // for app-dir
        QString gateway;           // another gateway address, or empty
        QString expectedStart;     // the notice begins so
    } cases[] = {
        {"no results", {}, {}, QStringLiteral("没有找到相关商品")},
        {"unreachable", {}, QStringLiteral("http://127.0.0.1:1/router/rest?"),
         QStringLiteral("无法连接网关 http://127.0.0.1:1/router/rest（")},
        {"error answer", {QStringLiteral("--app-secret"), QStringLiteral("not-the-secret")}, {},
         QStringLiteral("网关拒绝了请求：Invalid Signature")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        useGatewayAddress(c.gateway);
        MainWindow &w = makeWindow(c.packOptions);
        ItemListView *list = control<ItemListView>(w, "itemTree");
        typeAndSearch(w, QStringLiteral("zzzz-nothing-has-this-name"));
        ASSERT_TRUE(waitForLoads());
        ASSERT_EQ(rowCount(), 0);
        EXPECT_TRUE(list->notice().startsWith(c.expectedStart)) << list->notice().toStdString();
        EXPECT_GT(textPixelsShown(list), 20) << "the notice is not drawn";
    }
}

TEST_F(WindowTest, ANoticeGivesWayToTheRowsOfTheNextLoad)
{
    MainWindow &w = makeWindow();
    ItemListView *list = control<ItemListView>(w, "itemTree");
    typeAndSearch(w, QStringLiteral("zzzz-nothing-has-this-name"));
    ASSERT_TRUE(waitForLoads());
    ASSERT_FALSE(list->notice().isEmpty());
    search(QStringLiteral("连衣裙")); // the skin's start keyword: it has rows
    ASSERT_GT(rowCount(), 0);
    EXPECT_TRUE(list->notice().isEmpty()) << list->notice().toStdString();
}

TEST_F(WindowTest, EmptyFavouritesSaySo)
{
    MainWindow &w = makeWindow();
    clickAndWait(control<PictureButton>(w, "b_sc"));
    ASSERT_EQ(rowCount(), 0);
    EXPECT_EQ(control<ItemListView>(w, "itemTree")->notice(), QStringLiteral("收藏夹里还没有商品"));
    EXPECT_GT(textPixelsShown(control<ItemListView>(w, "itemTree")), 20);
}

} // namespace

TEST_F(WindowTest, AFailedLoadOffersARetryThatAsksAgain)
{
    // The gateway refuses this client's signature: every load fails alike.
    MainWindow &w = makeWindow({QStringLiteral("--app-secret"), QStringLiteral("not-the-secret")});
    ItemListView *list = control<ItemListView>(w, "itemTree");
    typeAndSearch(w, QStringLiteral("shouji"));
    ASSERT_TRUE(waitForLoads());
    ASSERT_EQ(requests().size(), 1);
    const QRect retry = list->retryRect();
    ASSERT_FALSE(retry.isNull()) << "no retry offered";

    clearRequests();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, retry.center());
    ASSERT_TRUE(waitForLoads());
    ASSERT_EQ(requests().size(), 1) << "the retry did not ask the gateway again";
    EXPECT_EQ(requests()[0].params.value(QStringLiteral("keyword")), QStringLiteral("shouji"));

    // A click beside the offer asks for nothing.
    clearRequests();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(retry.left() - 30, retry.top() - 40));
    QTest::qWait(200);
    EXPECT_TRUE(requests().isEmpty());

    // A search without results offers none: asking again would change nothing.
    MainWindow &plain = makeWindow();
    typeAndSearch(plain, QStringLiteral("zzzz-nothing-has-this-name"));
    ASSERT_TRUE(waitForLoads());
    EXPECT_TRUE(control<ItemListView>(plain, "itemTree")->retryRect().isNull());
}

} // namespace mirelo
