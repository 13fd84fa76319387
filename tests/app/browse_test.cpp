// The browse commands driven through the real controls, checked through the
// rows shown and the sandbox's request log.

#include "window_fixture.h"

#include "client/http_fetch.h"
#include "fixture_server.h"

#include "app/page_chooser.h"
#include "app/picture_button.h"
#include "cipher/cipher.h"
#include "views/category_tree_model.h"
#include "views/category_tree_view.h"
#include "views/item_list_view.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTest>
#include <functional>
#include <httplib.h>

namespace mirelo {

namespace {

QString param(const RequestLine &request, const char *name)
{
    // A missing parameter also gives an empty string, so where absent and empty must be told apart
    // the tests ask params.contains() as well.
    return request.params.value(QString::fromLatin1(name));
}

} // namespace

// Takes the box through three states: nothing typed, a word with blanks around it, and blanks
// alone. The first sends no request, the second sends the trimmed word, and the third sends a
// query whose keyword parameter is present but empty.
TEST_F(WindowTest, EnterInTheSearchBoxSearchesAndAnEmptyBoxDoesNothing)
{
    MainWindow &w = makeWindow();
    control<QLineEdit>(w, "E_Serch")->setFocus();

    keyClickAndWait(control<QLineEdit>(w, "E_Serch"), Qt::Key_Return);
    EXPECT_TRUE(requests().isEmpty());
    // Paging stays disabled until a search has given it a query to continue.
    EXPECT_FALSE(control<QWidget>(w, "pnl_PageControls")->isEnabled());

    control<QLineEdit>(w, "E_Serch")->setText(QStringLiteral("  连衣裙 "));
    keyClickAndWait(control<QLineEdit>(w, "E_Serch"), Qt::Key_Return);
    // ASSERT rather than EXPECT before an element is read: it ends the test when the log is empty,
    // where requests()[0] would index past the end. The other tests follow the same pattern.
    ASSERT_EQ(requests().size(), 1);
    EXPECT_EQ(param(requests()[0], "keyword"), QStringLiteral("连衣裙"));
    EXPECT_EQ(param(requests()[0], "page_no"), QStringLiteral("1"));
    EXPECT_EQ(rowCount(), 40);
    EXPECT_EQ(w.browse()->keyword(), QStringLiteral("连衣裙"));
    EXPECT_EQ(w.browse()->queryMode(), QueryKeyword);
    EXPECT_TRUE(control<QWidget>(w, "pnl_PageControls")->isEnabled());
    EXPECT_FALSE(w.browse()->currentRequest().isEmpty());

    // A box of blanks searches with an empty keyword.
    clearRequests();
    control<QLineEdit>(w, "E_Serch")->setText(QStringLiteral("   "));
    clickAndWait(control<PictureButton>(w, "b_Srech"), Qt::LeftButton);
    ASSERT_EQ(requests().size(), 1);
    EXPECT_TRUE(requests()[0].params.contains(QStringLiteral("keyword")));
    EXPECT_EQ(param(requests()[0], "keyword"), QString());
    EXPECT_EQ(w.browse()->keyword(), QString());
}

// Answers that do not say how many goods were found page up to page 99: the
// sandbox's answers pass through a gateway of the test's own that leaves
// their total_results out.
TEST_F(WindowTest, PagingStopsAtTheFirstAndTheLastPage)
{
    testsupport::FixtureServer withoutTotals;
    const QString sandboxBase = sandbox->baseUrl();
    withoutTotals.handle(QStringLiteral("/router/rest"), [sandboxBase](const httplib::Request &request,
                                                                       httplib::Response &response) {
        // The target holds path and query together, so the sandbox receives the parameters
        // unchanged and its log can still be checked for them.
        const FetchResult answer = fetchUrl(sandboxBase + QString::fromStdString(request.target));
        // Matches the element along with its digits, so <total_results>1234</total_results>
        // disappears whole and the rest of the answer stays as it was.
        static const QRegularExpression total(QStringLiteral("<total_results>[0-9]*</total_results>"));
        const QByteArray body = QString::fromUtf8(answer.body).remove(total).toUtf8();
        response.set_content(body.toStdString(), "text/xml");
    });
    useGatewayAddress(withoutTotals.url(QStringLiteral("/router/rest?")));
    MainWindow &w = makeWindow();
    control<QLineEdit>(w, "E_Serch")->setText(QStringLiteral("女装"));
    clickAndWait(control<PictureButton>(w, "b_Srech"), Qt::LeftButton);
    // Drops the search's own request, so that the empty log checked next can only mean that the
    // press on page 1 sent nothing.
    clearRequests();

    // On page 1 this button reports the limit in a box and leaves the chooser at 1. At the end of
    // the test the same button steps back from 99 to 98.
    clickAndWait(control<QPushButton>(w, "B_PFrist"), Qt::LeftButton);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, QStringLiteral("第一页"));
    EXPECT_TRUE(requests().isEmpty());
    EXPECT_EQ(control<PageChooser>(w, "cbox_pagecount")->currentText(), QStringLiteral("1"));

    clickAndWait(control<QPushButton>(w, "b_Pnext"), Qt::LeftButton);
    ASSERT_EQ(requests().size(), 1);
    EXPECT_EQ(param(requests()[0], "page_no"), QStringLiteral("2"));
    EXPECT_EQ(param(requests()[0], "keyword"), QStringLiteral("女装"));
    EXPECT_EQ(control<PageChooser>(w, "cbox_pagecount")->currentText(), QStringLiteral("2"));

    // Page 98 is picked in the chooser's list, scrolled down to it.
    clearRequests();
    ASSERT_TRUE(openPageChooser());
    clickPageInChooser(98);
    // Polled for up to 10 seconds instead of read once, as the request may reach the log after the
    // pick has returned.
    ASSERT_EVENTUALLY_EQ_WITH_TIMEOUT(requests().size(), 1, 10000);
    EXPECT_EQ(param(requests()[0], "page_no"), QStringLiteral("98"));
    clearRequests();
    clickAndWait(control<QPushButton>(w, "b_Pnext"), Qt::LeftButton);
    ASSERT_EQ(requests().size(), 1);
    EXPECT_EQ(param(requests()[0], "page_no"), QStringLiteral("99"));
    EXPECT_EQ(control<PageChooser>(w, "cbox_pagecount")->currentText(), QStringLiteral("99"));

    // One press past page 99 must give a box, no request and an unchanged pageNo(). The step back
    // that follows proves that the refused press was not counted: had it moved the page to 100,
    // stepping back would ask for 99 and not 98.
    boxes.clear();
    clearRequests();
    clickAndWait(control<QPushButton>(w, "b_Pnext"), Qt::LeftButton);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, QStringLiteral("最后一页"));
    EXPECT_TRUE(requests().isEmpty());
    EXPECT_EQ(w.browse()->pageNo(), 99);

    clickAndWait(control<QPushButton>(w, "B_PFrist"), Qt::LeftButton);
    ASSERT_EQ(requests().size(), 1);
    EXPECT_EQ(param(requests()[0], "page_no"), QStringLiteral("98"));
}

TEST_F(WindowTest, ThePageChosenInTheListIsTheOneLoaded)
{
    // The list opened with the mouse; entry "5" picked with the mouse, or
    // with four steps down from "1" and Enter.
    struct Way
    {
        const char *name;
        std::function<void()> pickFive;
    };
    const Way ways[] = {
        {"mouse", [this] { clickPageInChooser(5); }},
        {"keyboard",
         [this] {
             // The window is looked up when the lambda runs, not when the table is built, because
             // the loop below makes a window of its own for each way.
             QAbstractItemView *list = control<PageChooser>(*window, "cbox_pagecount")->view();
             for (int step = 0; step < 4; ++step)
                 keyClickAndWait(list, Qt::Key_Down);
             keyClickAndWait(list, Qt::Key_Return);
         }},
    };
    for (const Way &way : ways) {
        SCOPED_TRACE(way.name);
        // A new window for each way puts the chooser back on page 1, from which the keyboard way
        // counts its four steps: 2, 3, 4, 5.
        MainWindow &w = makeWindow();
        search(QStringLiteral("女装"));
        clearRequests();

        ASSERT_TRUE(openPageChooser());
        way.pickFive();
        ASSERT_EVENTUALLY_EQ_WITH_TIMEOUT(requests().size(), 1, 10000);
        EXPECT_EQ(param(requests()[0], "page_no"), QStringLiteral("5"));
        EXPECT_EQ(param(requests()[0], "keyword"), QStringLiteral("女装"));
        EXPECT_FALSE(control<PageChooser>(w, "cbox_pagecount")->view()->isVisible());
        EXPECT_EQ(control<PageChooser>(w, "cbox_pagecount")->currentText(), QStringLiteral("5"));

        // The next page follows the page on show.
        clearRequests();
        clickAndWait(control<QPushButton>(w, "b_Pnext"), Qt::LeftButton);
        ASSERT_EQ(requests().size(), 1);
        EXPECT_EQ(param(requests()[0], "page_no"), QStringLiteral("6"));
        EXPECT_EQ(control<PageChooser>(w, "cbox_pagecount")->currentText(), QStringLiteral("6"));
    }
}

TEST_F(WindowTest, ClosingThePageChooserOnTheSelectedEntryLoadsItAgain)
{
    MainWindow &w = makeWindow();
    search(QStringLiteral("女装"));
    ASSERT_TRUE(openPageChooser());
    clickPageInChooser(5);
    ASSERT_EVENTUALLY_EQ_WITH_TIMEOUT(control<PageChooser>(w, "cbox_pagecount")->currentText(), QStringLiteral("5"), 10000);
    // Waits until chooser and query agree on page 5 before the log is cleared. Otherwise a late
    // request of this first load could be taken for one caused by a closing.
    ASSERT_EVENTUALLY_EQ_WITH_TIMEOUT(w.browse()->pageNo(), 5, 10000);

    // Picking the selected entry again, and closing the list with Escape.
    const std::function<void()> closings[] = {
        [&] { clickPageInChooser(5); },
        [&] { keyClickAndWait(control<PageChooser>(w, "cbox_pagecount")->view(), Qt::Key_Escape); },
    };
    // Closing the list without choosing another page counts as a reload: each round must log
    // exactly one request for page 5, and Escape is no exception.
    for (const auto &close : closings) {
        clearRequests();
        ASSERT_TRUE(openPageChooser());
        close();
        ASSERT_EVENTUALLY_EQ_WITH_TIMEOUT(requests().size(), 1, 10000);
        EXPECT_EQ(param(requests()[0], "page_no"), QStringLiteral("5"));
        EXPECT_FALSE(control<PageChooser>(w, "cbox_pagecount")->view()->isVisible());
    }
}

// Two presses on the next button bring the first search to page 3. The second search has to reset
// the count, or the press after it would ask for page 4 of the new keyword instead of page 2.
TEST_F(WindowTest, ANewSearchStartsCountingPagesAgain)
{
    MainWindow &w = makeWindow();
    control<QLineEdit>(w, "E_Serch")->setText(QStringLiteral("女装"));
    clickAndWait(control<PictureButton>(w, "b_Srech"), Qt::LeftButton);
    clickAndWait(control<QPushButton>(w, "b_Pnext"), Qt::LeftButton);
    clickAndWait(control<QPushButton>(w, "b_Pnext"), Qt::LeftButton);
    EXPECT_EQ(w.browse()->pageNo(), 3);

    control<QLineEdit>(w, "E_Serch")->setText(QStringLiteral("男装"));
    clickAndWait(control<PictureButton>(w, "b_Srech"), Qt::LeftButton);
    EXPECT_EQ(control<PageChooser>(w, "cbox_pagecount")->currentText(), QStringLiteral("1"));
    clearRequests();
    clickAndWait(control<QPushButton>(w, "b_Pnext"), Qt::LeftButton);
    ASSERT_EQ(requests().size(), 1);
    EXPECT_EQ(param(requests()[0], "keyword"), QStringLiteral("男装"));
    EXPECT_EQ(param(requests()[0], "page_no"), QStringLiteral("2"));
}

TEST_F(WindowTest, AFailedCategoryQueryIsAskedAgainWhenItsRowIsOpenedNextTime)
{
    MainWindow &w = makeWindow();
    startUpLoad();
    auto *tree = control<CategoryTreeView>(w, "vlefttree");
    ASSERT_GT(tree->model()->rowCount(), 0);
    // A persistent index is kept up to date by the model, so it still names this row after
    // children have been inserted and can be used for the later checks.
    const QPersistentModelIndex first = tree->model()->index(0, 0);
    const QString cid = tree->category(first)->cid;
    const QPoint point = tree->visualRect(first).center();
    // Kept so that the working address can be put back for the second half of the test.
    const QString answering = w.services()->settings().gateway();

    // The gateway is gone for a while: nothing listens where the query goes.
    QTcpServer gone;
    // Port 0 lets the system choose a free port. Its number must be read before close(), since
    // serverPort() returns 0 once the server no longer listens.
    ASSERT_TRUE(gone.listen(QHostAddress::LocalHost, 0));
    const quint16 gonePort = gone.serverPort();
    gone.close();
    w.services()->settings().setGateway(QStringLiteral("http://127.0.0.1:%1/router/rest?").arg(gonePort));
    clearRequests();
    clickAndWait(tree->viewport(), Qt::LeftButton, {}, point);
    // The row is still without children. This failure must not be remembered as an answer of "no
    // children", or the next press on the row would send no query.
    EXPECT_EQ(tree->model()->rowCount(first), 0);
    EXPECT_TRUE(requests(QStringLiteral("taobao.itemcats.get")).isEmpty());

    // Back again: the next press on the row asks once more, and the children come.
    w.services()->settings().setGateway(answering);
    clickAndWait(tree->viewport(), Qt::LeftButton, {}, point);
    ASSERT_EQ(requests(QStringLiteral("taobao.itemcats.get")).size(), 1);
    EXPECT_EQ(param(requests(QStringLiteral("taobao.itemcats.get"))[0], "parent_cid"), cid);
    EXPECT_GT(tree->model()->rowCount(first), 0);
    // Answered once, it is not asked again.
    clickAndWait(tree->viewport(), Qt::LeftButton, {}, point);
    // The log has not been cleared since the query that succeeded, so a size of 1 means that query
    // and no other.
    EXPECT_EQ(requests(QStringLiteral("taobao.itemcats.get")).size(), 1);
}

// The failure here comes before anything is sent, unlike an unreachable gateway. It has to reach
// the user as one critical box, and the row must stay open to another attempt once the cause is
// gone.
TEST_F(WindowTest, ACategoryQueryThatCannotBeBuiltReachesTheErrorBoxAndIsAskedAgainLater)
{
    MainWindow &w = makeWindow();
    startUpLoad();
    auto *tree = control<CategoryTreeView>(w, "vlefttree");
    ASSERT_GT(tree->model()->rowCount(), 0);
    const QPersistentModelIndex first = tree->model()->index(0, 0);
    const QPoint point = tree->visualRect(first).center();

    // An application key that does not decode: the query fails while it is built.
    Settings &settings = w.services()->settings();
    // Builds the protected form of the present key while appKey() can still read it; after the
    // next line the settings could no longer supply it.
    const QByteArray key = cipherString(settings.appKey().toUtf8(), buildCipherKey().data(), true);
    // The exclamation mark is not in the Base64 alphabet, so this text cannot be decoded.
    settings.setProtectedCredential(Settings::Credential::AppKey, "!!!!");
    clearRequests();
    clickAndWait(tree->viewport(), Qt::LeftButton, {}, point);
    ASSERT_EQ(boxes.size(), 1) << "the error was not shown";
    EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
    EXPECT_EQ(boxes[0].text, QStringLiteral("Invalid Base64 Character."));
    EXPECT_TRUE(requests(QStringLiteral("taobao.itemcats.get")).isEmpty());

    // With the key mended the next press on the row asks for its children.
    settings.setProtectedCredential(Settings::Credential::AppKey, key);
    QCoreApplication::processEvents(); // as between any two presses of a user
    clickAndWait(tree->viewport(), Qt::LeftButton, {}, point);
    ASSERT_EQ(requests(QStringLiteral("taobao.itemcats.get")).size(), 1);
    EXPECT_GT(tree->model()->rowCount(first), 0);
    // The boxes are not cleared between the presses, so 1 is still the box of the failed press and
    // the repeated one added none.
    EXPECT_EQ(boxes.size(), 1);
}

// Follows one category row through a first press that fetches and opens, a second that closes
// without asking again, and a double-click that loads the category's items. The children are asked
// for once in the whole course.
TEST_F(WindowTest, CategoryPressesRequestChildrenOnceAndADoubleClickLoadsTheCategory)
{
    MainWindow &w = makeWindow();
    startUpLoad();
    ASSERT_GT(control<CategoryTreeView>(w, "vlefttree")->model()->rowCount(), 0);
    const QString keyword = w.browse()->keyword();
    const QPersistentModelIndex first = control<CategoryTreeView>(w, "vlefttree")->model()->index(0, 0);
    const QString cid = control<CategoryTreeView>(w, "vlefttree")->category(first)->cid;
    const QPoint point = control<CategoryTreeView>(w, "vlefttree")->visualRect(first).center();
    clearRequests();

    clickAndWait(control<CategoryTreeView>(w, "vlefttree")->viewport(), Qt::LeftButton, {}, point);
    ASSERT_EQ(requests(QStringLiteral("taobao.itemcats.get")).size(), 1);
    EXPECT_EQ(param(requests(QStringLiteral("taobao.itemcats.get"))[0], "parent_cid"), cid);
    EXPECT_TRUE(control<CategoryTreeView>(w, "vlefttree")->isExpanded(first));
    EXPECT_GT(control<CategoryTreeView>(w, "vlefttree")->model()->rowCount(first), 0);
    // requests() without a method name leaves the category queries out: the log holds one
    // taobao.itemcats.get at this point, yet this list is empty.
    EXPECT_TRUE(requests().isEmpty()); // a single press loads no items

    clickAndWait(control<CategoryTreeView>(w, "vlefttree")->viewport(), Qt::LeftButton, {}, point);
    // Still 1 from the first press: closing the row needs no query.
    EXPECT_EQ(requests(QStringLiteral("taobao.itemcats.get")).size(), 1);
    EXPECT_FALSE(control<CategoryTreeView>(w, "vlefttree")->isExpanded(first));

    clearRequests();
    doubleClickAndWait(control<CategoryTreeView>(w, "vlefttree")->viewport(), Qt::LeftButton, {}, point);
    const QList<RequestLine> items = requests();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(param(items[0], "cid"), cid);
    // A category query carries no keyword parameter at all, not even an empty one. browse()
    // nevertheless keeps the earlier keyword, as checked below, so loading a category does not
    // erase the last search.
    EXPECT_FALSE(items[0].params.contains(QStringLiteral("keyword")));
    EXPECT_EQ(param(items[0], "page_no"), QStringLiteral("1"));
    EXPECT_EQ(w.browse()->queryMode(), QueryCategory);
    EXPECT_EQ(w.browse()->categoryId(), cid);
    EXPECT_EQ(w.browse()->keyword(), keyword);
    EXPECT_TRUE(control<QWidget>(w, "pnl_PageControls")->isEnabled());
    EXPECT_EQ(rowCount(), 40);
    // The log was cleared before the double-click, so 0 shows that the children fetched by the
    // first press were reused.
    EXPECT_EQ(requests(QStringLiteral("taobao.itemcats.get")).size(), 0);

    // Next page continues the category.
    clearRequests();
    clickAndWait(control<QPushButton>(w, "b_Pnext"), Qt::LeftButton);
    ASSERT_EQ(requests().size(), 1);
    EXPECT_EQ(param(requests()[0], "cid"), cid);
    EXPECT_EQ(param(requests()[0], "page_no"), QStringLiteral("2"));
}

TEST_F(WindowTest, FavouritesThenBackReloadsTheRecordedRequest)
{
    MainWindow &w = makeWindow();
    control<QLineEdit>(w, "E_Serch")->setText(QStringLiteral("连衣裙"));
    clickAndWait(control<PictureButton>(w, "b_Srech"), Qt::LeftButton);
    ASSERT_EQ(rowCount(), 40);
    ASSERT_EQ(requests().size(), 1);
    // A copy taken before the log is cleared, so that the whole parameter set can be compared with
    // the request sent on the way back.
    const RequestLine recorded = requests()[0];
    // Rows count from 0, so this is the third one. value() gives an empty string when the row is
    // missing, where operator[] would index past the end.
    const QString savedId = rowIds().value(2);

    // The favourite button of the third row.
    clickAndWait(control<ItemListView>(w, "itemTree")->viewport(), Qt::LeftButton, {}, rowPoint(2, 620, 65));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, QStringLiteral("收藏商品成功！"));
    EXPECT_EQ(boxes[0].title, QStringLiteral("提示"));

    clearRequests();
    clickAndWait(control<PictureButton>(w, "b_sc"), Qt::LeftButton);
    // The favourites are shown without a request to the gateway, and paging is off for as long as
    // they are on show.
    EXPECT_TRUE(requests().isEmpty());
    EXPECT_FALSE(control<PictureButton>(w, "b_fshop")->isHidden());
    EXPECT_FALSE(control<QWidget>(w, "pnl_PageControls")->isEnabled());
    EXPECT_EQ(rowIds(), QStringList{savedId});
    EXPECT_TRUE(w.services()->pages().hasPageId(savedId));

    clickAndWait(control<PictureButton>(w, "b_fshop"), Qt::LeftButton);
    ASSERT_EQ(requests().size(), 1);
    // The very request of the search again, its time stamp and signature included.
    EXPECT_EQ(requests()[0].params, recorded.params);
    EXPECT_TRUE(control<PictureButton>(w, "b_fshop")->isHidden());
    EXPECT_TRUE(control<QWidget>(w, "pnl_PageControls")->isEnabled());
    EXPECT_EQ(rowCount(), 40);
    // The page ids belong to the favourites list: savedId was among them above, and now that the
    // 40 rows of the search are back the list of ids is empty again.
    EXPECT_TRUE(w.services()->pages().pageIds().isEmpty());
}

TEST_F(WindowTest, AddingAFavouriteTwiceSaysTheSecondTimeThatItIsStoredAlready)
{
    MainWindow &w = makeWindow();
    // Keys reach only the active window, so the window is activated and waited for before any case
    // sends Ctrl+D.
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    search(QStringLiteral("连衣裙"));
    ASSERT_EQ(rowCount(), 40);
    const QStringList ids = rowIds();
    ItemListView *list = control<ItemListView>(w, "itemTree");

    // The three ways to add a row: its favourite button, the menu entry and
    // Ctrl+D, the last two on the row made current with a press.
    const std::function<void(int)> byButton = [&](int row) {
        // The point 620, 65 falls within x 601 to 659 and y 58 to 78, the favourite zone of a row
        // as TItemTree defines it.
        clickAndWait(list->viewport(), Qt::LeftButton, {}, rowPoint(row, 620, 65));
    };
    const std::function<void(int)> byMenu = [&](int row) {
        // The point 300, 20 is right of the picture and left of the buttons, so the press makes
        // the row current and triggers nothing else.
        clickAndWait(list->viewport(), Qt::LeftButton, {}, rowPoint(row, 300, 20));
        chooseFromMenuBar(control<QAction>(w, "N1"), control<QAction>(w, "N_AddFavourite"));
        // Choosing from the menu bar is not one of the calls that wait by themselves, so the wait
        // is made here before the boxes are counted.
        EXPECT_TRUE(waitForLoads());
    };
    const std::function<void(int)> byKeys = [&](int row) {
        clickAndWait(list->viewport(), Qt::LeftButton, {}, rowPoint(row, 300, 20));
        // The click makes its window the active one, as a window manager
        // does (the offscreen platform can leave a closed menu active).
        w.activateWindow();
        EXPECT_TRUE(QTest::qWaitFor([&w] { return QApplication::activeWindow() == &w; }))
            << "keys reach only the active window";
        keyClickAndWait(list, Qt::Key_D, Qt::ControlModifier);
    };
    struct Case
    {
        const char *name;
        int row;
        std::function<void(int)> first;
        std::function<void(int)> second;
    };
    // Each case has a row of its own, 1 to 4, so that its first add really is the first. Row 0
    // stays unused for the check after the loop. The pairs mix the ways, so a duplicate must be
    // noticed whichever command stored the row.
    const Case cases[] = {
        {"button, button", 1, byButton, byButton},
        {"menu, keys", 2, byMenu, byKeys},
        {"keys, button", 3, byKeys, byButton},
        {"button, menu", 4, byButton, byMenu},
    };
    QStringList stored;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so the counts 1 and 2 below belong to this case alone.
        boxes.clear();
        c.first(c.row);
        // The expected list grows by one id per case, in the order of the adds. After the third
        // case it holds the ids of rows 1, 2 and 3, and a repeat that stored a second row would
        // make the comparison fail.
        stored << ids[c.row];
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes[0].text, QStringLiteral("收藏商品成功！"));
        EXPECT_EQ(boxes[0].title, QStringLiteral("提示"));
        c.second(c.row);
        ASSERT_EQ(boxes.size(), 2);
        EXPECT_EQ(boxes[1].text, QStringLiteral("该商品已经收藏过了！"));
        EXPECT_EQ(boxes[1].title, QStringLiteral("提示"));
        EXPECT_EQ(storedFavouriteIds(), stored) << "one row each";
    }

    // Stored by another client since the page was loaded: the first add here says so too.
    ASSERT_TRUE(storeFavouriteElsewhere(ids[0]));
    stored << ids[0];
    boxes.clear();
    // This window never added row 0 itself, so the answer has to come from the store and not from
    // what the window remembers.
    byKeys(0);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, QStringLiteral("该商品已经收藏过了！"));
    EXPECT_EQ(storedFavouriteIds(), stored);
}

// Favourites are opened as the first command, so there is no earlier request to repeat. Going back
// then queries with the keyword from the settings, and paging stays off even though the list is
// full with 40 rows.
TEST_F(WindowTest, BackBeforeAnyRecordedRequestShowsTheStartListWithPagingOff)
{
    MainWindow &w = makeWindow();
    clickAndWait(control<PictureButton>(w, "b_sc"), Qt::LeftButton);
    clearRequests();
    clickAndWait(control<PictureButton>(w, "b_fshop"), Qt::LeftButton);
    ASSERT_EQ(requests().size(), 1);
    EXPECT_EQ(param(requests()[0], "keyword"), w.services()->settings().keyword());
    EXPECT_FALSE(control<QWidget>(w, "pnl_PageControls")->isEnabled());
    EXPECT_TRUE(control<PictureButton>(w, "b_fshop")->isHidden());
    EXPECT_EQ(rowCount(), 40);
}

// Separates what is on show from what paging continues. The home button fills the list with the
// start keyword but must leave the recorded search alone.
TEST_F(WindowTest, TheHomeButtonShowsTheStartListAndPagingContinuesTheRecordedQuery)
{
    MainWindow &w = makeWindow();
    control<QLineEdit>(w, "E_Serch")->setText(QStringLiteral("男装"));
    clickAndWait(control<PictureButton>(w, "b_Srech"), Qt::LeftButton);
    const QString recorded = w.browse()->currentRequest();
    clearRequests();

    clickAndWait(control<PictureButton>(w, "xb_pagehome"), Qt::LeftButton);
    ASSERT_EQ(requests().size(), 1);
    EXPECT_EQ(param(requests()[0], "keyword"), w.services()->settings().keyword());
    // Both values still describe the search, not the list now shown. That is why the next press
    // below asks for page 2 of the search and not for page 2 of the start list.
    EXPECT_EQ(w.browse()->currentRequest(), recorded);
    EXPECT_EQ(w.browse()->keyword(), QStringLiteral("男装"));

    clearRequests();
    clickAndWait(control<QPushButton>(w, "b_Pnext"), Qt::LeftButton);
    ASSERT_EQ(requests().size(), 1);
    EXPECT_EQ(param(requests()[0], "keyword"), QStringLiteral("男装"));
    EXPECT_EQ(param(requests()[0], "page_no"), QStringLiteral("2"));
}

TEST_F(WindowTest, SortButtonsShareOneAlternatingDirection)
{
    MainWindow &w = makeWindow();
    search(QStringLiteral("连衣裙"));
    ASSERT_EQ(rowCount(), 40);
    clearRequests();

    // The values of one key down the rows as they are shown.
    auto shown = [&](int key) {
        QList<qint64> values;
        for (const QString &id : rowIds()) {
            Item record;
            w.services()->pages().findItem(id, record);
            // Prices are taken as whole numbers, so 12.30 and 12.40 count as equal here and their
            // order is not checked. The casts give the branches one common type, qint64.
            values << (key == SortByPrice    ? ItemListModel::wholeNumber(record.price)
                       : key == SortByCredit ? qint64(record.seller_credit_score)
                                             : qint64(record.volume));
        }
        return values;
    };
    // Credit after price is where one flag and a flag per button part: the
    // second press of all sorts ascending, a first press on the credit
    // button would sort descending. Price again is the third press
    // (descending), volume the fourth (ascending).
    struct Press
    {
        PictureButton *button;
        int key;
        bool ascending;
    };
    const Press presses[] = {
        {control<PictureButton>(w, "b_jiage"), SortByPrice, false},
        {control<PictureButton>(w, "b_xin"), SortByCredit, true},
        {control<PictureButton>(w, "b_jiage"), SortByPrice, false},
        {control<PictureButton>(w, "b_xiao"), SortByVolume, true},
        {control<PictureButton>(w, "b_xiao"), SortByVolume, false},
    };
    int number = 0;
    for (const Press &press : presses) {
        SCOPED_TRACE(testing::Message() << "press " << ++number << " on " << press.button->objectName().toStdString());
        clickAndWait(press.button, Qt::LeftButton);
        const QList<qint64> values = shown(press.key);
        // If the first and last values were equal, the rows could all be equal, and then both
        // direction checks would pass whatever the button did.
        ASSERT_NE(values.first(), values.last()) << "the rows cannot show a direction";
        // Descending order is checked by reading the rows from the end: 9, 5, 5, 1 becomes 1, 5,
        // 5, 9, which is_sorted() accepts. Equal neighbours pass in either direction.
        if (press.ascending)
            EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
        else
            EXPECT_TRUE(std::is_sorted(values.rbegin(), values.rend()));
    }
    EXPECT_TRUE(requests().isEmpty()); // sorting asks nothing of the gateway
}

TEST_F(WindowTest, TheCacheOptionFlipsKeepCache)
{
    MainWindow &w = makeWindow();
    // The starting value is read and not assumed, so the test holds for either default. Two
    // choices of the entry must bring the setting back to it.
    const bool before = w.services()->settings().keepCache();
    chooseFromMenuBar(control<QAction>(w, "N3"), control<QAction>(w, "N4"));
    EXPECT_EQ(w.services()->settings().keepCache(), !before);
    // The check mark is compared separately from the setting, since the menu could show one state
    // while the settings hold the other.
    EXPECT_EQ(control<QAction>(w, "N4")->isChecked(), !before);
    EXPECT_EQ(activePopupMenu(), nullptr); // the menu closed on the choice
    chooseFromMenuBar(control<QAction>(w, "N3"), control<QAction>(w, "N4"));
    EXPECT_EQ(w.services()->settings().keepCache(), before);
    EXPECT_EQ(control<QAction>(w, "N4")->isChecked(), before);
}

TEST_F(WindowTest, WithoutADatabaseEveryFavouriteCommandEndsInTheErrorBox)
{
    // The application folder is laid out, then its database removed before the window starts.
    appDir = std::make_unique<testsupport::AppDir>(true, QStringList{QStringLiteral("--gateway"), sandbox->gatewayUrl()});
    ASSERT_TRUE(QFile::remove(appDir->file(QStringLiteral("data/data.db"))));
    // The window's parts are assembled by hand instead of through makeWindow(), because the
    // database has to disappear after the folder is laid out and before the client starts on it.
    parts = std::make_unique<ClientParts>(AppLayout::portable(appDir->path()));
    MainWindowOptions options;
    options.useTray = false;
    window = std::make_unique<MainWindow>(*parts, options);
    MainWindow &w = *window;
    ASSERT_TRUE(w.isComplete());
    w.show();
    // Stopped right after show(), so that the timer cannot fire in the middle of the checks and
    // disturb the rows or the count of boxes.
    control<QTimer>(w, "trm_load")->stop();
    control<QLineEdit>(w, "E_Serch")->setText(QStringLiteral("连衣裙"));
    clickAndWait(control<PictureButton>(w, "b_Srech"), Qt::LeftButton);
    // Searching has to work without the database, and its rows are needed for the favourite button
    // pressed next.
    ASSERT_EQ(rowCount(), 40);

    clickAndWait(control<ItemListView>(w, "itemTree")->viewport(), Qt::LeftButton, {}, rowPoint(0, 620, 65));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
    // The message must name the missing file, so that the user can tell what the command failed
    // on.
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("data.db"))) << boxes[0].text.toStdString();

    clickAndWait(control<PictureButton>(w, "b_sc"), Qt::LeftButton);
    // The boxes are not cleared between the two commands, so the second failure raises the count
    // to 2 and its box is boxes[1].
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[1].icon, QMessageBox::Critical);
    EXPECT_EQ(rowCount(), 0); // the list was emptied before the look-up failed
    // The file is not made by the client.
    EXPECT_FALSE(QFile::exists(appDir->file(QStringLiteral("data/data.db"))));
}

} // namespace mirelo
