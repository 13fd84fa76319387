// The browse commands driven through the real controls, checked through the
// rows shown and the sandbox's request log.

#include "window_fixture.h"

#include "page_chooser.h"
#include "picture_button.h"
#include "category_tree_model.h"
#include "category_tree_view.h"
#include "item_list_view.h"

#include <QAbstractItemView>
#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <functional>

namespace {

// Presses the window's own controls, waits for the loads, and compares the rows, the browse state
// and the logged requests. The browse object carries the keyword or category, the page number and
// the recorded request from one command to the next, and most tests check what a command changes
// there and what it leaves alone. Called without a name, requests() lists the item queries; the
// category look-ups are asked for by their method name. Log and message boxes add up, so they are
// cleared before a gesture whose effect is counted.
QString param(const RequestLine &request, const char *name)
{
    // Gives an empty string for a parameter that was never sent, so tests that care about the
    // difference ask params.contains as well.
    return request.params.value(QString::fromLatin1(name));
}

} // namespace

// Separates three inputs that look alike: an empty box, text with blanks around it, and blanks
// alone. It also shows that paging is off until a search has been made.
TEST_F(WindowTest, EnterInTheSearchBoxSearchesAndAnEmptyBoxDoesNothing)
{
    Tfrm_main &w = makeWindow();
    w.E_Serch->setFocus();

    keyClickAndWait(w.E_Serch, Qt::Key_Return);
    EXPECT_TRUE(requests().isEmpty());
    EXPECT_FALSE(w.pnl_PageControls->isEnabled());

    w.E_Serch->setText(QStringLiteral("  连衣裙 "));
    keyClickAndWait(w.E_Serch, Qt::Key_Return);
    ASSERT_EQ(requests().size(), 1);
    // The blanks around the word are trimmed, both in the request and in the keyword that paging
    // goes on using.
    EXPECT_EQ(param(requests()[0], "keyword"), QStringLiteral("连衣裙"));
    EXPECT_EQ(param(requests()[0], "page_no"), QStringLiteral("1"));
    EXPECT_EQ(rowCount(), 40);
    EXPECT_EQ(w.browse()->keyword(), QStringLiteral("连衣裙"));
    EXPECT_EQ(w.browse()->queryMode(), QueryKeyword);
    EXPECT_TRUE(w.pnl_PageControls->isEnabled());
    EXPECT_FALSE(w.browse()->currentRequest().isEmpty());

    // A box of blanks searches with an empty keyword.
    clearRequests();
    w.E_Serch->setText(QStringLiteral("   "));
    clickAndWait(w.b_Srech, Qt::LeftButton);
    ASSERT_EQ(requests().size(), 1);
    // Asked before the value is read, because an empty value alone would also fit a request
    // without any keyword. The blanks pass as input and are trimmed only afterwards, unlike the
    // empty box above.
    EXPECT_TRUE(requests()[0].params.contains(QStringLiteral("keyword")));
    EXPECT_EQ(param(requests()[0], "keyword"), QString());
    EXPECT_EQ(w.browse()->keyword(), QString());
}

// The valid pages run from 1 to 99. At either end a further step brings a message box and no
// request, and the page number stays as it was.
TEST_F(WindowTest, PagingStopsAtTheFirstAndTheLastPage)
{
    Tfrm_main &w = makeWindow();
    w.E_Serch->setText(QStringLiteral("女装"));
    clickAndWait(w.b_Srech, Qt::LeftButton);
    clearRequests();

    clickAndWait(w.B_PFrist, Qt::LeftButton);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, QStringLiteral("第一页"));
    EXPECT_TRUE(requests().isEmpty());
    EXPECT_EQ(w.cbox_pagecount->currentText(), QStringLiteral("1"));

    clickAndWait(w.b_Pnext, Qt::LeftButton);
    ASSERT_EQ(requests().size(), 1);
    EXPECT_EQ(param(requests()[0], "page_no"), QStringLiteral("2"));
    EXPECT_EQ(param(requests()[0], "keyword"), QStringLiteral("女装"));
    EXPECT_EQ(w.cbox_pagecount->currentText(), QStringLiteral("2"));

    // Page 98 is picked in the chooser's list, scrolled down to it.
    clearRequests();
    ASSERT_TRUE(openPageChooser());
    // Page 98 leaves exactly one step to the limit: the next press reaches 99 and the one after it
    // is refused, without paging through everything before.
    clickPageInChooser(98);
    QTRY_COMPARE_WITH_TIMEOUT(requests().size(), 1, 10000);
    EXPECT_EQ(param(requests()[0], "page_no"), QStringLiteral("98"));
    clearRequests();
    clickAndWait(w.b_Pnext, Qt::LeftButton);
    ASSERT_EQ(requests().size(), 1);
    EXPECT_EQ(param(requests()[0], "page_no"), QStringLiteral("99"));
    EXPECT_EQ(w.cbox_pagecount->currentText(), QStringLiteral("99"));

    // The message from the first page is still recorded, so without this the count of one below
    // would be wrong.
    boxes.clear();
    clearRequests();
    clickAndWait(w.b_Pnext, Qt::LeftButton);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, QStringLiteral("最后一页"));
    EXPECT_TRUE(requests().isEmpty());
    EXPECT_EQ(w.browse()->pageNo(), 99);

    // This button goes back by a single page, from 99 to 98; on page 1 there is nothing before it,
    // hence the message earlier.
    clickAndWait(w.B_PFrist, Qt::LeftButton);
    ASSERT_EQ(requests().size(), 1);
    EXPECT_EQ(param(requests()[0], "page_no"), QStringLiteral("98"));
}

// Runs the same checks for both ways of picking, so mouse and keyboard must end in one request for
// page 5 and no more.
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
             // Reached through window at the time of the call, because the loop below makes a new
             // window for each way and a pointer taken here would belong to an earlier one.
             QAbstractItemView *list = window->cbox_pagecount->view();
             for (int step = 0; step < 4; ++step)
                 keyClickAndWait(list, Qt::Key_Down);
             keyClickAndWait(list, Qt::Key_Return);
         }},
    };
    for (const Way &way : ways) {
        SCOPED_TRACE(way.name);
        // A new window for each way puts the chooser back on page 1, from which the four Down
        // presses lead to 5.
        Tfrm_main &w = makeWindow();
        search(QStringLiteral("女装"));
        clearRequests();

        ASSERT_TRUE(openPageChooser());
        way.pickFive();
        // Polls the log, since the request follows the pick only once the event loop has run.
        QTRY_COMPARE_WITH_TIMEOUT(requests().size(), 1, 10000);
        EXPECT_EQ(param(requests()[0], "page_no"), QStringLiteral("5"));
        EXPECT_EQ(param(requests()[0], "keyword"), QStringLiteral("女装"));
        EXPECT_FALSE(w.cbox_pagecount->view()->isVisible());
        EXPECT_EQ(w.cbox_pagecount->currentText(), QStringLiteral("5"));

        // The next page follows the page on show.
        clearRequests();
        clickAndWait(w.b_Pnext, Qt::LeftButton);
        ASSERT_EQ(requests().size(), 1);
        EXPECT_EQ(param(requests()[0], "page_no"), QStringLiteral("6"));
        EXPECT_EQ(w.cbox_pagecount->currentText(), QStringLiteral("6"));
    }
}

// Neither way of closing changes the selected entry, so the reload hangs on the list being closed
// and not on a change of page.
TEST_F(WindowTest, ClosingThePageChooserOnTheSelectedEntryLoadsItAgain)
{
    Tfrm_main &w = makeWindow();
    search(QStringLiteral("女装"));
    ASSERT_TRUE(openPageChooser());
    clickPageInChooser(5);
    // The chooser's text and the browse state are awaited separately; both must have settled on 5
    // before the log is cleared, or the first load could be counted as a reload.
    QTRY_COMPARE_WITH_TIMEOUT(w.cbox_pagecount->currentText(), QStringLiteral("5"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(w.browse()->pageNo(), 5, 10000);

    // Picking the selected entry again, and closing the list with Escape.
    const std::function<void()> closings[] = {
        [&] { clickPageInChooser(5); },
        [&] { keyClickAndWait(w.cbox_pagecount->view(), Qt::Key_Escape); },
    };
    for (const auto &close : closings) {
        clearRequests();
        ASSERT_TRUE(openPageChooser());
        close();
        QTRY_COMPARE_WITH_TIMEOUT(requests().size(), 1, 10000);
        EXPECT_EQ(param(requests()[0], "page_no"), QStringLiteral("5"));
        EXPECT_FALSE(w.cbox_pagecount->view()->isVisible());
    }
}

// Moves away from page 1 first, because a counter that failed to go back would not be noticed
// there.
TEST_F(WindowTest, ANewSearchStartsCountingPagesAgain)
{
    Tfrm_main &w = makeWindow();
    w.E_Serch->setText(QStringLiteral("女装"));
    clickAndWait(w.b_Srech, Qt::LeftButton);
    clickAndWait(w.b_Pnext, Qt::LeftButton);
    clickAndWait(w.b_Pnext, Qt::LeftButton);
    // The search shows page 1 and the two presses add one each.
    EXPECT_EQ(w.browse()->pageNo(), 3);

    w.E_Serch->setText(QStringLiteral("男装"));
    clickAndWait(w.b_Srech, Qt::LeftButton);
    EXPECT_EQ(w.cbox_pagecount->currentText(), QStringLiteral("1"));
    clearRequests();
    clickAndWait(w.b_Pnext, Qt::LeftButton);
    ASSERT_EQ(requests().size(), 1);
    EXPECT_EQ(param(requests()[0], "keyword"), QStringLiteral("男装"));
    // Page 2 shows that the count began again; had it run on from the earlier search, this would
    // be 4.
    EXPECT_EQ(param(requests()[0], "page_no"), QStringLiteral("2"));
}

// A single press opens or closes a branch and fetches its children the first time, while a double
// click loads the category's goods. The two kinds of request are counted apart throughout.
TEST_F(WindowTest, CategoryPressesRequestChildrenOnceAndADoubleClickLoadsTheCategory)
{
    Tfrm_main &w = makeWindow();
    startUpLoad();
    ASSERT_GT(w.vlefttree->model()->rowCount(), 0);
    // Kept for comparison further down: loading a category must leave the last keyword as it was.
    const QString keyword = w.browse()->keyword();
    // Child rows are added under this index by the first press, and it is used after that, so it
    // has to be a persistent one.
    const QPersistentModelIndex first = w.vlefttree->model()->index(0, 0);
    const QString cid = w.vlefttree->category(first)->cid;
    // Worked out once and used for every press. The first row keeps its place when children appear
    // beneath it.
    const QPoint point = w.vlefttree->visualRect(first).center();
    clearRequests();

    clickAndWait(w.vlefttree->viewport(), Qt::LeftButton, {}, point);
    ASSERT_EQ(requests(QStringLiteral("taobao.itemcats.get")).size(), 1);
    EXPECT_EQ(param(requests(QStringLiteral("taobao.itemcats.get"))[0], "parent_cid"), cid);
    EXPECT_TRUE(w.vlefttree->category(first)->expanded);
    EXPECT_TRUE(w.vlefttree->isExpanded(first));
    EXPECT_GT(w.vlefttree->model()->rowCount(first), 0);
    EXPECT_TRUE(requests().isEmpty()); // a single press loads no items

    clickAndWait(w.vlefttree->viewport(), Qt::LeftButton, {}, point);
    // The log was not cleared in between, so a count still at 1 means that closing the branch
    // fetched nothing.
    EXPECT_EQ(requests(QStringLiteral("taobao.itemcats.get")).size(), 1);
    EXPECT_FALSE(w.vlefttree->isExpanded(first));
    // The record in ClassList keeps its own flag.
    for (const Category &record : w.common()->pages().categories())
        EXPECT_FALSE(record.expanded);

    clearRequests();
    doubleClickAndWait(w.vlefttree->viewport(), Qt::LeftButton, {}, point);
    const QList<RequestLine> items = requests();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(param(items[0], "cid"), cid);
    // A category request carries no keyword at all, not an empty one, which param alone could not
    // show.
    EXPECT_FALSE(items[0].params.contains(QStringLiteral("keyword")));
    EXPECT_EQ(param(items[0], "page_no"), QStringLiteral("1"));
    EXPECT_EQ(w.browse()->queryMode(), QueryCategory);
    EXPECT_EQ(w.browse()->categoryId(), cid);
    EXPECT_EQ(w.browse()->keyword(), keyword);
    EXPECT_TRUE(w.pnl_PageControls->isEnabled());
    EXPECT_EQ(rowCount(), 40);
    // The children are already in the tree from the first press, so the presses within the double
    // click ask for none.
    EXPECT_EQ(requests(QStringLiteral("taobao.itemcats.get")).size(), 0);

    // Next page continues the category.
    clearRequests();
    clickAndWait(w.b_Pnext, Qt::LeftButton);
    ASSERT_EQ(requests().size(), 1);
    EXPECT_EQ(param(requests()[0], "cid"), cid);
    EXPECT_EQ(param(requests()[0], "page_no"), QStringLiteral("2"));
}

// Goes to the favourites and back, and compares the whole set of parameters, so that the recorded
// request must be sent again as it was and not put together anew.
TEST_F(WindowTest, FavouritesThenBackReloadsTheRecordedRequest)
{
    Tfrm_main &w = makeWindow();
    w.E_Serch->setText(QStringLiteral("连衣裙"));
    clickAndWait(w.b_Srech, Qt::LeftButton);
    ASSERT_EQ(rowCount(), 40);
    ASSERT_EQ(requests().size(), 1);
    const RequestLine recorded = requests()[0];
    // The third row's identifier is taken while the search is on show, because the favourites list
    // replaces these rows.
    const QString savedId = rowIds().value(2);

    // The favourite button of the third row.
    clickAndWait(w.itemTree->viewport(), Qt::LeftButton, {}, rowPoint(2, 620, 65));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, QStringLiteral("收藏商品成功！"));
    EXPECT_EQ(boxes[0].title, QStringLiteral("提示"));

    clearRequests();
    clickAndWait(w.b_sc, Qt::LeftButton);
    // The favourites are shown without any item request, and paging is off as they are no query
    // with a next page.
    EXPECT_TRUE(requests().isEmpty());
    EXPECT_FALSE(w.b_fshop->isHidden());
    EXPECT_FALSE(w.pnl_PageControls->isEnabled());
    EXPECT_EQ(rowIds(), QStringList{savedId});
    EXPECT_TRUE(w.common()->pages().hasPageId(savedId));

    clickAndWait(w.b_fshop, Qt::LeftButton);
    ASSERT_EQ(requests().size(), 1);
    // The very request of the search again, its time stamp and signature included.
    EXPECT_EQ(requests()[0].params, recorded.params);
    EXPECT_TRUE(w.b_fshop->isHidden());
    EXPECT_TRUE(w.pnl_PageControls->isEnabled());
    EXPECT_EQ(rowCount(), 40);
    // The identifiers noted while the favourites were on show are gone once the search is back.
    EXPECT_TRUE(w.common()->pages().pageIds().isEmpty());
}

// With no earlier request to repeat, going back falls to the start list under the configured
// keyword. Paging stays off, since there is no recorded query to continue.
TEST_F(WindowTest, BackBeforeAnyRecordedRequestShowsTheStartListWithPagingOff)
{
    Tfrm_main &w = makeWindow();
    clickAndWait(w.b_sc, Qt::LeftButton);
    clearRequests();
    clickAndWait(w.b_fshop, Qt::LeftButton);
    ASSERT_EQ(requests().size(), 1);
    EXPECT_EQ(param(requests()[0], "keyword"), w.common()->settings().keyword());
    EXPECT_FALSE(w.pnl_PageControls->isEnabled());
    EXPECT_TRUE(w.b_fshop->isHidden());
    EXPECT_EQ(rowCount(), 40);
}

// The start list does not count as a query of its own: the recorded request and keyword stay, so
// the next page is page 2 of the earlier search and not of the start list.
TEST_F(WindowTest, TheHomeButtonShowsTheStartListAndPagingContinuesTheRecordedQuery)
{
    Tfrm_main &w = makeWindow();
    w.E_Serch->setText(QStringLiteral("男装"));
    clickAndWait(w.b_Srech, Qt::LeftButton);
    const QString recorded = w.browse()->currentRequest();
    clearRequests();

    clickAndWait(w.xb_pagehome, Qt::LeftButton);
    ASSERT_EQ(requests().size(), 1);
    EXPECT_EQ(param(requests()[0], "keyword"), w.common()->settings().keyword());
    EXPECT_EQ(w.browse()->currentRequest(), recorded);
    EXPECT_EQ(w.browse()->keyword(), QStringLiteral("男装"));

    clearRequests();
    clickAndWait(w.b_Pnext, Qt::LeftButton);
    ASSERT_EQ(requests().size(), 1);
    EXPECT_EQ(param(requests()[0], "keyword"), QStringLiteral("男装"));
    EXPECT_EQ(param(requests()[0], "page_no"), QStringLiteral("2"));
}

TEST_F(WindowTest, SortButtonsShareOneAlternatingDirection)
{
    Tfrm_main &w = makeWindow();
    search(QStringLiteral("连衣裙"));
    ASSERT_EQ(rowCount(), 40);
    clearRequests();

    // The values of one key down the rows as they are shown.
    auto shown = [&](int key) {
        // Looks every row up again by its identifier, so the order is that of the list while the
        // values come from the stored records. Prices go through the list model's own rounding,
        // and all three keys end up as one integer type.
        QList<qint64> values;
        for (const QString &id : rowIds()) {
            Item record;
            w.common()->pages().findItem(id, record);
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
    // Odd presses sort descending and even ones ascending, whichever button is pressed. The last
    // two are on the same button, to show that the turn is the same there.
    const Press presses[] = {
        {w.b_jiage, SortByPrice, false},
        {w.b_xin, SortByCredit, true},
        {w.b_jiage, SortByPrice, false},
        {w.b_xiao, SortByVolume, true},
        {w.b_xiao, SortByVolume, false},
    };
    int number = 0;
    for (const Press &press : presses) {
        // The number is part of the trace because two of the buttons occur twice, so the name
        // alone would not tell which press failed.
        SCOPED_TRACE(testing::Message() << "press " << ++number << " on " << press.button->objectName().toStdString());
        clickAndWait(press.button, Qt::LeftButton);
        const QList<qint64> values = shown(press.key);
        // When sorted rows begin and end with different values, only one of the two directions can
        // hold. With equal ends both checks would pass and prove nothing.
        ASSERT_NE(values.first(), values.last()) << "the rows cannot show a direction";
        if (press.ascending)
            EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
        else
            EXPECT_TRUE(std::is_sorted(values.rbegin(), values.rend()));
    }
    EXPECT_TRUE(requests().isEmpty()); // sorting asks nothing of the gateway
}

// Compares with the value found at the start, so it works for either default, and the second
// choice puts the option back.
TEST_F(WindowTest, TheCacheOptionFlipsKeepCache)
{
    Tfrm_main &w = makeWindow();
    const bool before = w.common()->settings().keepCache();
    chooseFromMenuBar(w.N3, w.N4);
    EXPECT_EQ(w.common()->settings().keepCache(), !before);
    EXPECT_EQ(w.N4->isChecked(), !before);
    EXPECT_EQ(activePopupMenu(), nullptr); // the menu closed on the choice
    chooseFromMenuBar(w.N3, w.N4);
    EXPECT_EQ(w.common()->settings().keepCache(), before);
    EXPECT_EQ(w.N4->isChecked(), before);
}

TEST_F(WindowTest, WithoutADatabaseEveryFavouriteCommandEndsInTheErrorBox)
{
    // The application folder is laid out, then its database removed before the window starts.
    appDir = std::make_unique<testsupport::AppDir>(true, QStringList{QStringLiteral("--gateway"), sandbox->gatewayUrl()});
    // Asserted, because with the file still in place the errors below would not come. The window
    // is built by hand here, since the file has to vanish between laying out the folder and
    // starting.
    ASSERT_TRUE(QFile::remove(appDir->file(QStringLiteral("data/data.db"))));
    MainWindowOptions options;
    options.appPath = appDir->path();
    options.useTray = false;
    window = std::make_unique<Tfrm_main>(options);
    Tfrm_main &w = *window;
    // A missing database does not stop the window from being built; the trouble shows only when a
    // favourite command needs the file.
    ASSERT_TRUE(w.isComplete());
    w.show();
    w.loadTimer()->stop();
    w.E_Serch->setText(QStringLiteral("连衣裙"));
    clickAndWait(w.b_Srech, Qt::LeftButton);
    // Searching works without the database and supplies the row whose favourite button is pressed
    // next.
    ASSERT_EQ(rowCount(), 40);

    clickAndWait(w.itemTree->viewport(), Qt::LeftButton, {}, rowPoint(0, 620, 65));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("data.db"))) << boxes[0].text.toStdString();

    clickAndWait(w.b_sc, Qt::LeftButton);
    // The boxes were not cleared, so the second error stands at index 1 beside the first.
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[1].icon, QMessageBox::Critical);
    EXPECT_EQ(rowCount(), 0); // the list was emptied before the look-up failed
    // The file is not made by the client.
    EXPECT_FALSE(QFile::exists(appDir->file(QStringLiteral("data/data.db"))));
}
