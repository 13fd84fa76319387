// Finding goods through the real window: the order of all results, the
// search bounds beside the search box, the totals beside the paging bar, the
// remembered keywords, copying and the paging keys. Checked through the
// sandbox's request log, the rows shown, the files left and the clipboard.

#include "window_fixture.h"

#include "app/page_chooser.h"
#include "app/picture_button.h"
#include "client/http_fetch.h"
#include "common/app_services.h"
#include "views/category_tree_view.h"
#include "views/item_list_model.h"
#include "views/item_list_view.h"

#include <QAbstractItemView>
#include <algorithm>
#include <cmath>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCompleter>
#include <QFile>
#include <QFileInfo>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>
#include <sys/stat.h>

namespace mirelo {

namespace {

// Drives searches, bounds, paging and copying through mouse and key events on the real window and
// compares the result with what the sandbox logged. SearchTest adds gestures to WindowTest, and
// the tests string them together: make a window, clear the log, act, wait for the loads, then
// count and read the requests. The log and the recorded message boxes grow until they are cleared,
// so each exact count depends on a clear before the gesture. Kept bounds and keywords are checked
// by replacing the client over the same folder, after which references and control pointers taken
// from the earlier window are dead.
QString param(const RequestLine &request, const char *name)
{
    // A parameter that was not sent comes back as an empty string, the same as one sent empty, so
    // a comparison with an empty string cannot tell the two apart.
    return request.params.value(QString::fromLatin1(name));
}

// The values every search has always sent for the order and the bounds.
const QMap<QString, QString> DefaultValues{{"sort", "credit_desc"},         {"start_price", "1"},
                                           {"end_price", "500000"},         {"start_credit", "1heart"},
                                           {"end_credit", "5goldencrown"},  {"start_commissionRate", "1000"},
                                           {"end_commissionRate", "9500"},  {"start_commissionNum", "5"}};

// Holds no state of its own. The helpers go through the inherited window at each call, so they
// follow a restart, while a reference or control pointer that a test took earlier does not.
class SearchTest : public WindowTest
{
protected:
    // The client ends and starts again over the same application folder.
    MainWindow &restartClient()
    {
        // The old client is gone before new parts are built, so whatever the new window knows of
        // bounds or keywords has come from the application folder, which stays in place.
        endClient();
        MainWindowOptions options;
        options.useTray = false;
        // The window is constructed on *parts, so the parts have to exist first.
        parts = std::make_unique<ClientParts>(AppLayout::portable(appDir->path()));
        window = std::make_unique<MainWindow>(*parts, options);
        window->show();
        // Stopped before the waits below run the event loop. Otherwise its timeout could fire in
        // the middle of a test and mix its own work with the requests being counted; a test that
        // wants the start list calls startUpLoad itself.
        control<QTimer>(*window, "trm_load")->stop();
        EXPECT_TRUE(QTest::qWaitFor([this] { return window->isSkinComplete(); }, 20000));
        QApplication::setActiveWindow(window.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        // Cleared last, so that a caller counts from zero and nothing from the restart itself is
        // included.
        clearRequests();
        return *window;
    }

    // Picks an entry of the order drop-down in its open list, with the mouse.
    void chooseOrder(const QString &entryText)
    {
        // A failed ASSERT in this helper returns from the helper alone. The calling test goes on
        // with the failure recorded, and its next check of the request count fails as well.
        auto *order = control<QComboBox>(*window, "cb_paixu");
        QTest::mouseClick(order, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([order] { return order->view()->isVisible(); }, 5000));
        // A Qt drop-down ignores a mouse release that comes within the double-click interval of
        // its opening, so that the opening click does not pick an entry. The wait outlasts it: an
        // interval of 400 ms makes a wait of 500 ms.
        QTest::qWait(QApplication::doubleClickInterval() + 100);
        const int index = order->findText(entryText);
        ASSERT_GE(index, 0) << entryText.toStdString();
        QAbstractItemView *list = order->view();
        // visualRect answers in the coordinates of the viewport, which is why the click below goes
        // to the viewport and not to the list itself.
        const QRect place = list->visualRect(list->model()->index(index, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, place.center());
        EXPECT_TRUE(waitForLoads());
    }

    // Opens the bounds panel with the funnel button at the search box's end;
    // null when it did not open.
    QWidget *openFilterPanel()
    {
        // An action has no place on the screen to click, so its button is looked for among the
        // objects the action is attached to. Others, such as the line edit, fail the cast and are
        // passed over; with several buttons the last one is used.
        QToolButton *button = nullptr;
        for (QObject *shown : control<QAction>(*window, "b_Filters")->associatedObjects()) {
            if (auto *tool = qobject_cast<QToolButton *>(shown))
                button = tool;
        }
        if (!button || !button->isVisible())
            return nullptr;
        QTest::mouseClick(button, Qt::LeftButton);
        // Looked up after the press, so this also works if the panel comes into being only when
        // the button is pressed.
        QWidget *panel = window->findChild<QWidget *>(QStringLiteral("pnl_Filters"));
        if (!panel || !QTest::qWaitFor([panel] { return panel->isVisible(); }, 5000))
            return nullptr;
        return panel;
    }

    // Text typed as a person types it: Latin letters as keys, Chinese through
    // the input method's committed text.
    static void typeText(QWidget *widget, const QString &text)
    {
        // Goes through the text one UTF-16 unit at a time, which suits characters that fit in one
        // unit. 女 is U+5973, not below 128, so it takes the second branch.
        for (const QChar c : text) {
            if (c.unicode() < 128) {
                QTest::keyClick(widget, char(c.unicode()));
            } else {
                // sendEvent delivers at once and does not take ownership, so the event can live on
                // the stack, and the widget has handled one character before the next is sent.
                QInputMethodEvent committed;
                committed.setCommitString(QString(c));
                QApplication::sendEvent(widget, &committed);
            }
        }
    }

    // Types into a field of the panel as a person does: a click, all selected away, the keys.
    void typeInto(QWidget *panel, const char *field, const QString &text)
    {
        // The field is searched for inside the panel given, and a wrong name stops the helper
        // before a null pointer is clicked.
        auto *edit = panel->findChild<QLineEdit *>(QString::fromLatin1(field));
        ASSERT_NE(edit, nullptr) << field;
        QTest::mouseClick(edit, Qt::LeftButton);
        // Select-all and Delete run for an empty text too, so passing an empty string is the way
        // to blank a field that still holds an earlier entry.
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }

    // Presses the button and waits, but does not check that the panel closed: refused bounds leave
    // it open and start no load, and the caller decides which outcome is right.
    void applyPanel(QWidget *panel)
    {
        QTest::mouseClick(panel->findChild<QPushButton *>(QStringLiteral("b_ApplyFilters")), Qt::LeftButton);
        EXPECT_TRUE(waitForLoads());
    }

    // Reads the prices in row order from the model behind the list, so they follow any local
    // sorting. A price that does not parse counts as 0, which would fall below the lower bound of
    // 20 tested further down.
    QList<double> shownPrices() const
    {
        QList<double> prices;
        const ItemListModel *model = control<ItemListView>(*window, "itemTree")->itemModel();
        for (int row = 0; row < model->rowCount(); ++row)
            prices << model->recordAt(row)->price.toDouble();
        return prices;
    }

    // The total the sandbox answers for the window's recorded request, read here from its own answer.
    qint64 sandboxTotal() const
    {
        // Fetches the window's recorded address a second time, apart from the window's own load.
        // That is one more request to the sandbox, so the caller clears the log before it next
        // counts.
        FetchOptions options;
        const FetchResult answer = fetchUrl(window->browse()->currentRequest(), options);
        const QRegularExpressionMatch total =
            QRegularExpression(QStringLiteral("<total_results>([0-9]+)</total_results>")).match(QString::fromUtf8(answer.body));
        // Without a total in the answer the result is -1, which fails the callers' demand for more
        // than 40 instead of passing as an empty result.
        return total.hasMatch() ? total.captured(1).toLongLong() : -1;
    }
};

} // namespace

// Builds one query up in steps and checks at each that the earlier choices survive: the keyword,
// then the order, then the bounds, then page 2. The sort buttons come last because they rearrange
// the loaded rows, which would spoil the comparison across pages.
TEST_F(SearchTest, AnOrderAndAPriceRangeChosenInTheWindowOrderEveryRowOfTwoPages)
{
    MainWindow &w = makeActiveWindow();
    EXPECT_EQ(control<QComboBox>(w, "cb_paixu")->itemText(4), QStringLiteral("销量从高到低"));
    search(QStringLiteral("女装"));
    ASSERT_EQ(requests().size(), 1);
    // Even a search with no bounds set carries all of these parameters, for instance start_price 1
    // and end_price 500000, so clearing the bounds later means going back to these values and not
    // dropping the parameters.
    for (auto it = DefaultValues.begin(); it != DefaultValues.end(); ++it)
        EXPECT_EQ(requests()[0].params.value(it.key()), it.value()) << it.key().toStdString();

    clearRequests();
    chooseOrder(QStringLiteral("价格从低到高"));
    // One pick makes one request, and it starts again from page 1 with the keyword unchanged,
    // since a page number means nothing once the order differs.
    ASSERT_EQ(requests().size(), 1);
    EXPECT_EQ(param(requests()[0], "sort"), QStringLiteral("price_asc"));
    EXPECT_EQ(param(requests()[0], "page_no"), QStringLiteral("1"));
    EXPECT_EQ(param(requests()[0], "keyword"), QStringLiteral("女装"));

    clearRequests();
    QWidget *panel = openFilterPanel();
    ASSERT_NE(panel, nullptr) << "the bounds panel did not open";
    typeInto(panel, "E_MinPrice", QStringLiteral("20"));
    typeInto(panel, "E_MaxPrice", QStringLiteral("200.5"));
    applyPanel(panel);
    EXPECT_FALSE(panel->isVisible());
    // Two fields were changed, yet there is a single request: typing sends nothing, and Apply
    // sends both bounds together.
    ASSERT_EQ(requests().size(), 1);
    EXPECT_EQ(param(requests()[0], "sort"), QStringLiteral("price_asc"));
    EXPECT_EQ(param(requests()[0], "start_price"), QStringLiteral("20"));
    EXPECT_EQ(param(requests()[0], "end_price"), QStringLiteral("200.5"));
    EXPECT_EQ(param(requests()[0], "page_no"), QStringLiteral("1"));

    // Every row of pages 1 and 2 is within the range, cheapest first across both.
    QList<double> prices = shownPrices();
    // A full page of 40 is needed here; with fewer rows the range would have no second page to
    // turn to.
    ASSERT_EQ(prices.size(), 40);
    clearRequests();
    clickAndWait(control<QPushButton>(w, "b_Pnext"), Qt::LeftButton);
    ASSERT_EQ(requests().size(), 1);
    EXPECT_EQ(param(requests()[0], "page_no"), QStringLiteral("2"));
    EXPECT_EQ(param(requests()[0], "sort"), QStringLiteral("price_asc"));
    EXPECT_EQ(param(requests()[0], "start_price"), QStringLiteral("20"));
    const QList<double> second = shownPrices();
    ASSERT_FALSE(second.isEmpty());
    // The rows of both pages go into one list, so at i = 40 the loop compares the last row of page
    // 1 with the first row of page 2. Equal neighbours are allowed.
    prices += second;
    for (qsizetype i = 0; i < prices.size(); ++i) {
        EXPECT_GE(prices[i], 20.0) << "row " << i;
        EXPECT_LE(prices[i], 200.5) << "row " << i;
        if (i > 0) {
            EXPECT_LE(prices[i - 1], prices[i]) << "row " << i;
        }
    }

    // The bounds stay in sight while set.
    auto *summary = control<QLabel>(w, "L_Filters");
    EXPECT_TRUE(summary->isVisible());
    EXPECT_TRUE(summary->text().contains(QStringLiteral("20–200.5"))) << summary->text().toStdString();
    EXPECT_TRUE(control<QPushButton>(w, "b_ClearFilters")->isVisible());
    // Set this variable to a path to get a picture of the window with its bounds showing; when it
    // is unset nothing is written.
    const QByteArray shot = qgetenv("MIRELO_FILTERS_SCREENSHOT");
    if (!shot.isEmpty())
        w.grab().save(QString::fromLocal8Bit(shot));

    // A sort button still orders the page's rows alone, and shows its direction.
    clearRequests();
    // The rows arrive cheapest first and the first press sorts descending, so a press that did
    // nothing could not pass the checks below.
    auto *byPrice = control<PictureButton>(w, "b_jiage");
    QTest::mouseClick(byPrice, Qt::LeftButton);
    EXPECT_TRUE(requests().isEmpty());
    EXPECT_EQ(byPrice->sortMark(), PictureButton::SortMark::Descending);
    // The buttons order by the price rounded to whole yuan, as they always have.
    QList<qint64> wholePrices;
    // Rounding matters for the check: 35.40 and 34.80 both become 35 and may stand in either
    // order, so the unrounded prices need not be strictly in sequence.
    for (const double price : shownPrices())
        wholePrices << std::llround(price);
    // Ascending when read from the back means descending from the front. The second check rules
    // out a page of equal prices, which would satisfy both directions.
    EXPECT_TRUE(std::is_sorted(wholePrices.rbegin(), wholePrices.rend()));
    EXPECT_FALSE(std::is_sorted(wholePrices.begin(), wholePrices.end()));
    const QImage marked = byPrice->grab().toImage();
    QTest::mouseClick(control<PictureButton>(w, "b_xin"), Qt::LeftButton);
    // This is the second press, though on another button, and it sorts ascending: the buttons
    // share one direction that alternates with every press.
    EXPECT_EQ(control<PictureButton>(w, "b_xin")->sortMark(), PictureButton::SortMark::Ascending);
    EXPECT_EQ(byPrice->sortMark(), PictureButton::SortMark::None);
    // The mark is compared as a picture too, because sortMark could be right while the button
    // still paints the old arrow.
    EXPECT_NE(byPrice->grab().toImage(), marked) << "the direction mark did not go";
}

// Sets one bound from a list and one typed, restarts, and follows them through the start list, a
// category and a keyword search. Clearing is then compared with a request taken before any bound
// was set.
TEST_F(SearchTest, BoundsAreKeptAcrossRunsAndOneActionClearsThemToTheDefaultRequest)
{
    makeActiveWindow();
    search(QStringLiteral("连衣裙"));
    // Copied before the log is cleared, as the measure for the cleared request at the end.
    const RequestLine plain = requests().value(0);

    QWidget *panel = openFilterPanel();
    ASSERT_NE(panel, nullptr);
    auto *credit = panel->findChild<QComboBox *>(QStringLiteral("cb_MinCredit"));
    ASSERT_NE(credit, nullptr);
    // The lowest credit: the drop-down opened with the mouse, its entry
    // reached with the arrow keys and taken with Enter.
    QTest::mouseClick(credit, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([credit] { return credit->view()->isVisible(); }, 5000));
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    const int diamond = credit->findText(QStringLiteral("1钻"));
    // The entry's index is also the number of Down presses needed from the first entry, index 0.
    // Fixing it at 6 makes a change in the list show up here and not as a wrong credit later.
    ASSERT_EQ(diamond, 6);
    for (int step = 0; step < diamond; ++step)
        QTest::keyClick(credit->view(), Qt::Key_Down);
    QTest::keyClick(credit->view(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([credit] { return !credit->view()->isVisible(); }, 5000));
    EXPECT_EQ(credit->currentText(), QStringLiteral("1钻"));
    typeInto(panel, "E_MinCommission", QStringLiteral("20"));
    clearRequests();
    applyPanel(panel);
    ASSERT_EQ(requests().size(), 1);
    EXPECT_EQ(param(requests()[0], "start_credit"), QStringLiteral("1diamond"));
    // The panel's figure goes out multiplied by a hundred: 20 becomes 2000, so the default of 1000
    // answers to 10 in the panel.
    EXPECT_EQ(param(requests()[0], "start_commissionRate"), QStringLiteral("2000"));

    // The bounds are the user's alone, never written through a link.
    const QString kept = appDir->file(QStringLiteral("search_filters.ini"));
    // lstat describes the entry itself and does not follow a symbolic link, so a link in this
    // place would be seen as one. The mask drops the file-type bits and leaves the permissions:
    // read and write for the owner, nothing for others.
    struct stat status {};
    ASSERT_EQ(::lstat(QFile::encodeName(kept).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, mode_t(0600));

    // The earlier window is destroyed here, so panel and credit must not be used past this line.
    MainWindow &again = restartClient();
    EXPECT_TRUE(control<QLabel>(again, "L_Filters")->isVisible());
    EXPECT_TRUE(control<QLabel>(again, "L_Filters")->text().contains(QStringLiteral("1钻")));
    // The start list and a category's goods keep to them too.
    startUpLoad();
    ASSERT_EQ(requests().size(), 1);
    EXPECT_EQ(param(requests()[0], "start_credit"), QStringLiteral("1diamond"));
    auto *tree = control<CategoryTreeView>(again, "vlefttree");
    ASSERT_GT(tree->model()->rowCount(), 0);
    // Persistent, because the double click may add child rows to the tree and the index is used
    // again afterwards.
    const QPersistentModelIndex category = tree->model()->index(0, 0);
    clearRequests();
    doubleClickAndWait(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(category).center());
    ASSERT_EQ(requests().size(), 1);
    EXPECT_EQ(param(requests()[0], "cid"), tree->category(category)->cid);
    EXPECT_EQ(param(requests()[0], "start_credit"), QStringLiteral("1diamond"));
    EXPECT_EQ(param(requests()[0], "start_commissionRate"), QStringLiteral("2000"));
    clearRequests();
    search(QStringLiteral("连衣裙"));
    ASSERT_EQ(requests().size(), 1);
    EXPECT_EQ(param(requests()[0], "start_credit"), QStringLiteral("1diamond"));
    EXPECT_EQ(param(requests()[0], "start_commissionRate"), QStringLiteral("2000"));

    // One press clears them all; the request is the plain one again, apart
    // from its timestamp and signature.
    clearRequests();
    clickAndWait(control<QPushButton>(again, "b_ClearFilters"), Qt::LeftButton);
    ASSERT_EQ(requests().size(), 1);
    // Both are copies, so taking entries out leaves the log and the saved request alone. Comparing
    // whole maps also catches a bound left behind or a parameter added, which checks of single
    // names would miss.
    QMap<QString, QString> cleared = requests()[0].params;
    QMap<QString, QString> expected = plain.params;
    for (QMap<QString, QString> *params : {&cleared, &expected}) {
        params->remove(QStringLiteral("timestamp"));
        params->remove(QStringLiteral("sign"));
    }
    EXPECT_EQ(cleared, expected);
    EXPECT_FALSE(control<QLabel>(again, "L_Filters")->isVisible());
    EXPECT_FALSE(control<QPushButton>(again, "b_ClearFilters")->isVisible());
    // A further restart shows that the clearing reached the disk; hiding the label in the running
    // window would not prove that.
    MainWindow &third = restartClient();
    EXPECT_FALSE(control<QLabel>(third, "L_Filters")->isVisible());
}

// Runs every case in one window, so it also shows that a refusal leaves nothing behind to disturb
// the next attempt.
TEST_F(SearchTest, BadBoundsAreRefusedInThePanelAndNeverSent)
{
    struct Case
    {
        const char *name;
        QString minPrice, maxPrice, commission;
    };
    // Each row is wrong in one way only, and an empty string means a field left blank. The range
    // case has two good numbers in the wrong order, 50 above 20; a rate of 96 would be 9600, over
    // the 9500 that is sent as the upper end.
    const Case cases[] = {
        {"letters", QStringLiteral("abc"), QString(), QString()},
        {"a negative price", QString(), QStringLiteral("-5"), QString()},
        {"from above to", QStringLiteral("50"), QStringLiteral("20"), QString()},
        {"a rate above the highest", QString(), QString(), QStringLiteral("96")},
        {"a rate in words", QString(), QString(), QStringLiteral("ten")},
    };
    MainWindow &w = makeActiveWindow();
    search(QStringLiteral("女装"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        clearRequests();
        QWidget *panel = openFilterPanel();
        ASSERT_NE(panel, nullptr);
        // All three fields are typed in every case, blanks included, so the letters of the first
        // case are gone before the negative price of the second is tried.
        typeInto(panel, "E_MinPrice", c.minPrice);
        typeInto(panel, "E_MaxPrice", c.maxPrice);
        typeInto(panel, "E_MinCommission", c.commission);
        applyPanel(panel);
        EXPECT_TRUE(panel->isVisible());
        auto *problem = panel->findChild<QLabel *>(QStringLiteral("L_FilterProblem"));
        EXPECT_TRUE(problem->isVisible());
        EXPECT_FALSE(problem->text().isEmpty());
        EXPECT_TRUE(requests().isEmpty());
        // Looks past the panel at the state the next search would use. With 50 above 20 each
        // number is fine alone, and neither may be taken over.
        EXPECT_FALSE(w.browse()->filters().hasBounds());
        // Closes the refused panel, so that the next round's press on the button finds it shut and
        // opens it.
        QTest::keyClick(panel, Qt::Key_Escape);
        EXPECT_TRUE(QTest::qWaitFor([panel] { return !panel->isVisible(); }, 5000));
    }
    EXPECT_FALSE(QFileInfo::exists(appDir->file(QStringLiteral("search_filters.ini"))));
}

// Takes the expected totals from the sandbox's own answer rather than from fixed numbers, so the
// label and the chooser are measured against whatever the sandbox holds.
TEST_F(SearchTest, TheChooserAndThePagingBarFollowTheTotalFound)
{
    MainWindow &w = makeActiveWindow();
    search(QStringLiteral("女装"));
    qint64 total = sandboxTotal();
    ASSERT_GT(total, 40);
    // Adding 39 before the division rounds up: 40 goods give 79 / 40 = 1 page, 41 give 80 / 40 =
    // 2. The chooser stops at 99 pages, which is reached from 3921 goods on.
    int pages = int(qMin<qint64>((total + 39) / 40, 99));
    auto *chooser = control<PageChooser>(w, "cbox_pagecount");
    EXPECT_EQ(chooser->count(), pages);
    auto *totals = control<QLabel>(w, "L_PageTotals");
    EXPECT_TRUE(totals->isVisible());
    EXPECT_EQ(totals->text(), QStringLiteral("共找到 %1 件商品，第 1/%2 页").arg(total).arg(pages));

    // A narrower range: fewer goods, fewer pages.
    QWidget *panel = openFilterPanel();
    ASSERT_NE(panel, nullptr);
    typeInto(panel, "E_MinPrice", QStringLiteral("50"));
    typeInto(panel, "E_MaxPrice", QStringLiteral("300"));
    applyPanel(panel);
    const qint64 narrower = sandboxTotal();
    // More than one page must remain, so that the last page picked below differs from the page
    // already on show.
    ASSERT_GT(narrower, 40);
    ASSERT_LT(narrower, total);
    pages = int((narrower + 39) / 40);
    EXPECT_EQ(chooser->count(), pages);
    EXPECT_EQ(totals->text(), QStringLiteral("共找到 %1 件商品，第 1/%2 页").arg(narrower).arg(pages));

    // The last page is picked in the chooser; next page there asks for nothing.
    clearRequests();
    ASSERT_TRUE(openPageChooser());
    clickPageInChooser(pages);
    // The pick is seen first as a request in the log; the rows and the label are ready only after
    // the loads have finished as well.
    EXPECT_TRUE(QTest::qWaitFor([this] { return requests().size() == 1; }, 10000));
    EXPECT_TRUE(waitForLoads());
    EXPECT_EQ(param(requests().value(0), "page_no"), QString::number(pages));
    // What is left after the full pages: 130 goods make 4 pages and 130 - 120 = 10 rows, while 120
    // goods make 3 pages and a full last one of 40.
    EXPECT_EQ(rowCount(), int(narrower - 40 * (pages - 1)));
    // The second arg call fills both places marked %2, so the current page and the page count are
    // the same number.
    EXPECT_EQ(totals->text(), QStringLiteral("共找到 %1 件商品，第 %2/%2 页").arg(narrower).arg(pages));
    clearRequests();
    boxes.clear();
    clickAndWait(control<QPushButton>(w, "b_Pnext"), Qt::LeftButton);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, QStringLiteral("最后一页"));
    EXPECT_TRUE(requests().isEmpty());
    EXPECT_EQ(chooser->currentText(), QString::number(pages));
}

// Uses three keywords of which two begin with the same character, so that one typed character
// tests both the matching and the order of the offers.
TEST_F(SearchTest, SearchesTypedBeforeARestartAreOfferedAfterItUntilTheMenuForgetsThem)
{
    makeActiveWindow();
    for (const QString &keyword : {QStringLiteral("女装"), QStringLiteral("连衣裙"), QStringLiteral("女鞋")}) {
        auto *box = control<QLineEdit>(*window, "E_Serch");
        QTest::mouseClick(box, Qt::LeftButton);
        box->clear();
        typeText(box, keyword);
        keyClickAndWait(box, Qt::Key_Return);
    }
    const QString file = appDir->file(QStringLiteral("search_history.txt"));
    struct stat status {};
    ASSERT_EQ(::lstat(QFile::encodeName(file).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, mode_t(0600));

    MainWindow &w = restartClient();
    auto *box = control<QLineEdit>(w, "E_Serch");
    EXPECT_EQ(box->placeholderText(), w.services()->settings().keyword());
    EXPECT_TRUE(box->isClearButtonEnabled());
    // Gives nothing while the popup is hidden, since its model can still hold entries from an
    // earlier offer. The lambda keeps the box pointer and so must not be called after the next
    // restart.
    auto offered = [box] {
        QStringList shown;
        QAbstractItemView *popup = box->completer()->popup();
        if (!popup->isVisible())
            return shown;
        for (int row = 0; row < popup->model()->rowCount(); ++row)
            shown << popup->model()->index(row, 0).data().toString();
        return shown;
    };
    QTest::mouseClick(box, Qt::LeftButton);
    box->clear();
    typeText(box, QStringLiteral("女"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !offered().isEmpty(); }, 5000));
    // Newest first: 女鞋 was typed last and 女装 first. 连衣裙 lies between them in time but does not
    // match.
    EXPECT_EQ(offered(), QStringList({QStringLiteral("女鞋"), QStringLiteral("女装")}));

    // A completion taken with the mouse searches it at once, and once.
    clearRequests();
    QAbstractItemView *popup = box->completer()->popup();
    QTest::mouseClick(popup->viewport(), Qt::LeftButton, {}, popup->visualRect(popup->model()->index(1, 0)).center());
    EXPECT_TRUE(QTest::qWaitFor([this] { return !requests().isEmpty(); }, 5000));
    EXPECT_TRUE(waitForLoads());
    // Leaves time for a second search to reach the log, in case one choice were to trigger two;
    // without the wait the count of one could be taken too early.
    QTest::qWait(100);
    ASSERT_EQ(requests().size(), 1);
    EXPECT_EQ(param(requests()[0], "keyword"), QStringLiteral("女装"));
    // Taken with the arrow keys and Enter: one search too.
    clearRequests();
    box->clear();
    typeText(box, QStringLiteral("女"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !offered().isEmpty(); }, 5000));
    EXPECT_EQ(offered().value(0), QStringLiteral("女装")); // searched last, so first now
    // No row is current when the popup opens, so the first Down goes to row 0 and the second to
    // row 1. That is 女鞋 now, because the search just made moved 女装 to the front.
    QTest::keyClick(popup, Qt::Key_Down);
    QTest::keyClick(popup, Qt::Key_Down);
    QTest::keyClick(popup, Qt::Key_Return);
    EXPECT_TRUE(waitForLoads());
    QTest::qWait(100);
    ASSERT_EQ(requests().size(), 1);
    EXPECT_EQ(param(requests()[0], "keyword"), QStringLiteral("女鞋"));
    box->clear();

    // Forgotten from the system menu: nothing is offered, now or after a restart.
    chooseFromMenuBar(control<QAction>(w, "N1"), control<QAction>(w, "N_ForgetSearches"));
    // The file must still exist and be empty. Opening it is asserted first, because reading a file
    // that failed to open would also give nothing.
    QFile kept(file);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_TRUE(kept.readAll().isEmpty());
    box->clear();
    typeText(box, QStringLiteral("女"));
    // There is no event to wait for when nothing should appear, so the popup is given a fixed time
    // in which it could have opened.
    QTest::qWait(200);
    EXPECT_TRUE(offered().isEmpty());
    MainWindow &third = restartClient();
    auto *thirdBox = control<QLineEdit>(third, "E_Serch");
    QTest::mouseClick(thirdBox, Qt::LeftButton);
    typeText(thirdBox, QStringLiteral("女"));
    QTest::qWait(200);
    EXPECT_FALSE(thirdBox->completer()->popup()->isVisible());
}

// The three copies differ in text, and each is awaited on the clipboard, so one copy's result
// cannot stand in for the next.
TEST_F(SearchTest, TitlesAndLinksAreCopiedAndControlPageKeysTurnThePage)
{
    MainWindow &w = makeActiveWindow();
    search(QStringLiteral("连衣裙"));
    const ItemListModel *model = control<ItemListView>(w, "itemTree")->itemModel();
    ASSERT_GT(model->rowCount(), 3);
    QApplication::clipboard()->clear();

    QMenu *menu = openItemMenuAt(rowPoint(2, 300, 40));
    ASSERT_NE(menu, nullptr);
    clickMenuEntry(menu, control<QAction>(w, "N_CopyLink"));
    const QString link = model->recordAt(2)->click_url;
    EXPECT_TRUE(link.startsWith(gateway->baseUrl() + QStringLiteral("/item/"))) << link.toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::clipboard()->text() == link; }, 5000))
        << QApplication::clipboard()->text().toStdString();
    // Another row than before, counted from 0, so the link already on the clipboard cannot match.
    menu = openItemMenuAt(rowPoint(1, 300, 40));
    ASSERT_NE(menu, nullptr);
    clickMenuEntry(menu, control<QAction>(w, "N_CopyTitle"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::clipboard()->text() == model->recordAt(1)->title; }, 5000))
        << QApplication::clipboard()->text().toStdString();

    // Ctrl+C on the list's current item: its title and its link.
    auto *list = control<ItemListView>(w, "itemTree");
    list->setFocus();
    // Home and Down set the current row to index 1 whatever the menus left selected, which makes
    // the expected title and link certain.
    QTest::keyClick(list, Qt::Key_Home);
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    const QString expected = model->recordAt(1)->title + QLatin1Char('\n') + model->recordAt(1)->click_url;
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::clipboard()->text() == expected; }, 5000))
        << QApplication::clipboard()->text().toStdString();

    // Ctrl+PageDown and Ctrl+PageUp turn the page, and the system menu lists them.
    // (The offscreen platform hands the window its activation back from the
    // closed menus late: that is waited for first, as a person's next key comes later.)
    QTest::qWait(200);
    // Qt runs a window's shortcuts only while that window is active, so a Ctrl+PageDown sent too
    // early would be lost.
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    list->setFocus();
    clearRequests();
    keyClickAndWait(list, Qt::Key_PageDown, Qt::ControlModifier);
    ASSERT_EQ(requests().size(), 1);
    EXPECT_EQ(param(requests()[0], "page_no"), QStringLiteral("2"));
    clearRequests();
    keyClickAndWait(list, Qt::Key_PageUp, Qt::ControlModifier);
    ASSERT_EQ(requests().size(), 1);
    EXPECT_EQ(param(requests()[0], "page_no"), QStringLiteral("1"));
    EXPECT_EQ(control<QAction>(w, "N_NextPage")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_PageDown));
    EXPECT_EQ(control<QAction>(w, "N_PreviousPage")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_PageUp));
    EXPECT_EQ(control<QAction>(w, "N_NextPage")->parent(), control<QAction>(w, "N1")->menu());
}

} // namespace mirelo
