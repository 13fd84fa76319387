// Page loads from a slow gateway: the window stays live while they run, a
// second search replaces the one under way, closing does not wait for the
// gateway, and a favourite press is acknowledged without stopping the window.

#include "window_fixture.h"

#include "app/picture_button.h"
#include "views/category_tree_view.h"
#include "views/item_list_view.h"

#include <QAbstractItemModel>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace mirelo {

namespace {

constexpr int SlowAnswerMs = 1500;

QString param(const RequestLine &request, const char *name)
{
    return request.params.value(QString::fromLatin1(name));
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

bool waitCursorShown()
{
    const QCursor *cursor = QGuiApplication::overrideCursor();
    return cursor && cursor->shape() == Qt::WaitCursor;
}

} // namespace

class SlowGateway : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        slow = std::make_unique<testsupport::Sandbox>(
            QStringList{QStringLiteral("--delay-ms"), QString::number(SlowAnswerMs)});
        ASSERT_TRUE(slow->isRunning());
        useGateway(slow.get());
    }
    void TearDown() override
    {
        WindowTest::TearDown(); // the window goes before its gateway
        slow.reset();
    }
    // Types a keyword and clicks the search button; the click does not wait for the page.
    void startSearch(const QString &text)
    {
        control<QLineEdit>(*window, "E_Serch")->setText(text);
        QTest::mouseClick(control<PictureButton>(*window, "b_Srech"), Qt::LeftButton);
    }
    // The rows a search shows once its load has ended.
    QStringList rowsOfSearch(const QString &text)
    {
        search(text);
        return rowIds();
    }

    std::unique_ptr<testsupport::Sandbox> slow;
};

TEST_F(SlowGateway, TheWindowRepaintsAHoveredToolbarButtonWhileAPageLoads)
{
    MainWindow &w = makeWindow();
    PictureButton *button = control<PictureButton>(w, "xb_pagehome");
    ASSERT_FALSE(button->hoverPicture().isNull());
    ASSERT_NE(button->hoverPicture(), button->normalPicture());
    QTest::mouseMove(control<QLineEdit>(w, "E_Serch"), QPoint(5, 5));
    const QImage before = button->grab().toImage();

    QElapsedTimer clock;
    clock.start();
    startSearch(QStringLiteral("连衣裙"));
    EXPECT_TRUE(waitCursorShown());
    EXPECT_EQ(rowCount(), 0);

    PaintCounter paints(button);
    QTest::mouseMove(button, button->rect().center());
    // The hover look is painted by the event loop while the answer is still awaited.
    ASSERT_TRUE(QTest::qWaitFor([&] { return paints.count > 0; }, 10000)) << "the hovered button was never repainted";
    EXPECT_TRUE(waitCursorShown()) << "the repaint came only after the load";
    EXPECT_EQ(rowCount(), 0) << "the repaint came only after the load";
    const QImage hovered = button->grab().toImage();
    EXPECT_NE(hovered, before);
    EXPECT_EQ(hovered.pixelColor(button->width() / 2, button->height() / 2),
              button->hoverPicture().pixelColor(button->width() / 2, button->height() / 2));

    // The page still arrives, and the wait cursor goes with it.
    ASSERT_TRUE(waitForLoads());
    EXPECT_EQ(rowCount(), 40);
    EXPECT_GE(clock.elapsed(), SlowAnswerMs);
    ASSERT_EQ(requests().size(), 1);
    EXPECT_EQ(param(requests()[0], "keyword"), QStringLiteral("连衣裙"));
}

TEST_F(SlowGateway, ASecondSearchReplacesTheOneUnderWay)
{
    MainWindow &w = makeWindow();
    const QStringList menRows = rowsOfSearch(QStringLiteral("男装"));
    const QStringList womenRows = rowsOfSearch(QStringLiteral("女装"));
    ASSERT_EQ(menRows.size(), 40);
    ASSERT_NE(menRows, womenRows);
    clearRequests();

    startSearch(QStringLiteral("男装"));
    // The first search is at the gateway when the second is asked for.
    ASSERT_EVENTUALLY_EQ_WITH_TIMEOUT(requests().size(), 1, 5000);
    EXPECT_TRUE(waitCursorShown());
    startSearch(QStringLiteral("女装"));
    EXPECT_TRUE(waitCursorShown());
    // The list keeps what it showed until the new page comes.
    EXPECT_EQ(rowIds(), womenRows);
    // Every state the list passes through from now on: the first search's
    // rows must never be among them, not even for a moment.
    QList<QStringList> shown;
    QAbstractItemModel *model = control<ItemListView>(w, "itemTree")->model();
    const auto record = [&] { shown << rowIds(); };
    const QMetaObject::Connection inserted = QObject::connect(model, &QAbstractItemModel::rowsInserted, record);
    const QMetaObject::Connection reset = QObject::connect(model, &QAbstractItemModel::modelReset, record);
    ASSERT_TRUE(waitForLoads());

    // Both went to the gateway in the order asked; only the second one's rows are shown,
    // also after the first one's answer would have come.
    const QList<RequestLine> sent = requests();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(param(sent[0], "keyword"), QStringLiteral("男装"));
    EXPECT_EQ(param(sent[1], "keyword"), QStringLiteral("女装"));
    // The first search's answer would come one gateway delay after the second was asked.
    QTest::qWait(SlowAnswerMs / 2);
    QObject::disconnect(inserted);
    QObject::disconnect(reset);
    EXPECT_EQ(rowIds(), womenRows);
    EXPECT_FALSE(shown.contains(menRows)) << "the replaced search's rows were shown";
    EXPECT_FALSE(shown.isEmpty()) << "the list's changes were not seen";
    EXPECT_EQ(w.services()->pages().items().count(), 40);
    // Paging continues the search that replaced the other.
    clearRequests();
    clickAndWait(control<QPushButton>(w, "b_Pnext"));
    ASSERT_EQ(requests().size(), 1);
    EXPECT_EQ(param(requests()[0], "keyword"), QStringLiteral("女装"));
    EXPECT_EQ(param(requests()[0], "page_no"), QStringLiteral("2"));
}

TEST_F(SlowGateway, ASearchDuringTheStartUpKeepsTheStartUpCategories)
{
    MainWindow &w = makeWindow();
    control<QTimer>(w, "trm_load")->start(0);
    ASSERT_EVENTUALLY_EQ_WITH_TIMEOUT(requests().size(), 1, 5000); // the start-up page is at the gateway
    startSearch(QStringLiteral("男装"));
    ASSERT_TRUE(waitForLoads());

    // The gateway saw the start-up page first and the search next among the
    // page loads; the search did not wait behind the top-level categories:
    // they are asked after it (again, when their query had already begun
    // when the search came and was given up for it).
    QStringList order;
    for (const QString &line : gateway->logLines().mid(m_logMark))
        order << parseRequestLine(line).method;
    order.removeIf([](const QString &method) { return !method.startsWith(QLatin1String("taobao.")); });
    const QString page = QStringLiteral("taobao.taobaoke.items.get");
    const QString categories = QStringLiteral("taobao.itemcats.get");
    ASSERT_EQ(order.count(page), 2) << order.join(' ').toStdString();
    ASSERT_GE(order.count(categories), 1) << order.join(' ').toStdString();
    EXPECT_EQ(order.first(), page);
    EXPECT_EQ(order.last(), categories) << "the categories were not asked after the search";
    EXPECT_LE(order.count(categories), 2) << order.join(' ').toStdString();
    EXPECT_EQ(param(requests()[0], "keyword"), w.services()->settings().keyword());
    EXPECT_EQ(param(requests()[1], "keyword"), QStringLiteral("男装"));
    EXPECT_GT(control<CategoryTreeView>(w, "vlefttree")->model()->rowCount(), 0);
    EXPECT_TRUE(control<QWidget>(w, "pnl_load")->isHidden());
    // The rows are the search's.
    const QStringList shown = rowIds();
    EXPECT_EQ(shown.size(), 40);
    EXPECT_EQ(rowsOfSearch(QStringLiteral("男装")), shown);
    EXPECT_NE(rowsOfSearch(w.services()->settings().keyword()), shown);
}

TEST_F(SlowGateway, ClosingTheWindowDuringALoadEndsAtOnce)
{
    // A gateway slower still, so that waiting for it cannot pass for closing
    // at once, however slow the build under test is.
    constexpr int VerySlowMs = 60000;
    testsupport::Sandbox verySlow({QStringLiteral("--delay-ms"), QString::number(VerySlowMs)});
    ASSERT_TRUE(verySlow.isRunning());
    useGateway(&verySlow);
    MainWindow &w = makeWindow();
    startSearch(QStringLiteral("连衣裙"));
    ASSERT_EVENTUALLY_EQ_WITH_TIMEOUT(requests().size(), 1, 5000); // the transfer is under way
    ASSERT_TRUE(waitCursorShown());

    QElapsedTimer clock;
    clock.start();
    w.close();
    endClient();
    const qint64 closedAfter = clock.elapsed();
    // Waiting for the answer would take the rest of the gateway's delay at least.
    EXPECT_LT(closedAfter, VerySlowMs / 4);
    EXPECT_FALSE(waitCursorShown()) << "the wait cursor outlived the window";
}

TEST_F(WindowTest, AFavouritePressIsAcknowledgedWithoutStoppingTheWindow)
{
    MainWindow &w = makeWindow();
    search(QStringLiteral("连衣裙"));
    ASSERT_EQ(rowCount(), 40);
    QWidget *rows = control<ItemListView>(w, "itemTree")->viewport();

    QTest::mouseClick(rows, Qt::LeftButton, {}, rowPoint(2, 620, 65));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, QStringLiteral("收藏商品成功！"));
    // The press has returned and the acknowledgement runs on: the GUI thread
    // handles its next event in the meantime.
    ASSERT_TRUE(control<ItemListView>(w, "itemTree")->acknowledgingPress());
    bool ranDuringAcknowledgement = false;
    QTimer::singleShot(0, &w, [&] { ranDuringAcknowledgement = control<ItemListView>(w, "itemTree")->acknowledgingPress(); });
    QElapsedTimer clock;
    clock.start();

    // A second press meanwhile waits for the acknowledgement to end, as a
    // press did while the window paused.
    QTest::mouseClick(rows, Qt::LeftButton, {}, rowPoint(4, 620, 65));
    EXPECT_EQ(boxes.size(), 1);
    ASSERT_EVENTUALLY_EQ_WITH_TIMEOUT(boxes.size(), 2, 5000);
    EXPECT_TRUE(ranDuringAcknowledgement);
    EXPECT_GE(clock.elapsed(), 150); // about 200 ms after the first press
    EXPECT_EQ(boxes[1].text, QStringLiteral("收藏商品成功！"));
    // The second press started its own acknowledgement, which ends too.
    ASSERT_EVENTUALLY_WITH_TIMEOUT(!control<ItemListView>(w, "itemTree")->acknowledgingPress(), 5000);
    EXPECT_EQ(boxes.size(), 2);
}

} // namespace mirelo
