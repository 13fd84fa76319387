// Presses, mouse movement, the preview placement and the picture hand-over of
// the item list, driven by real mouse input on a shown list and checked
// through what the list shows, the addresses opened and the stored favourites.

#include "common/app_services.h"
#include "common/outside_links.h"
#include "view_fixture.h"
#include "views/item_list_model.h"
#include "views/item_list_view.h"
#include "views/item_row_delegate.h"
#include "views/item_row_layout.h"
#include "views/preview_window.h"

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

namespace mirelo {

using namespace viewtest;

namespace {

const QRect OpenButton = ItemRowLayout::OpenButton.rect();
const QRect FavouriteButton = ItemRowLayout::FavouriteButton.rect();
constexpr int RowHeight = ItemRowLayout::RowHeight;
// Counted from the top left of a row. It also serves for a grab of the whole viewport when row 0
// is at its top.
const QPoint Blank(250, 70); // a part of a row that only the selection background paints

// Reports the region of every paint event of a widget.
class PaintWatcher : public QObject
{
public:
    // The filter sees events before the widget does, so the report comes ahead of the painting
    // itself.
    PaintWatcher(QWidget *widget, std::function<void(const QRegion &)> report) : m_report(std::move(report))
    {
        widget->installEventFilter(this);
    }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            m_report(static_cast<QPaintEvent *>(event)->region());
        // False passes the event on; true would keep the widget from painting.
        return false;
    }

private:
    std::function<void(const QRegion &)> m_report;
};

// Shows an item list with its preview and commands, and records its outside effects: addresses go
// to opened and waits to pauses, so that no browser starts and no test sleeps. Positions are in
// viewport coordinates, with top() turning a row into its upper edge.
class ItemListInput : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(app.ok()) << app.error().toStdString();
        // The opener is shared beyond this fixture, so the former one is kept and put back in
        // TearDown().
        previousOpener = setAddressOpener([this](const QString &address) { opened << address; });
        preview = std::make_unique<PreviewWindow>(app.services().pictureCache().path());
        items = std::make_unique<ItemListView>(app.services(), preview.get());
        items->resize(ListWidth + 40, 400);
        items->move(0, 0);
        items->setPause([this](int ms) { pauses << ms; });
        commands = std::make_unique<ListCommands>(app.services(), *items);
        items->setPreviewLeft(333);
        items->show();
    }
    void TearDown() override
    {
        // Taken down in reverse order of creation: the commands were given the list, and the list
        // was given a pointer to the preview.
        commands.reset();
        items.reset();
        preview.reset();
        setAddressOpener(previousOpener);
    }
    // Ids start at 100 on each call, so addRows(3) makes "100", "101" and "102", and a call after
    // clearing uses the same ids again.
    void addRows(int n)
    {
        for (int i = 0; i < n; ++i) {
            const QString id = QString::number(100 + i);
            // The list gets only the id, so the record with its title and address is stored first.
            app.addRecord(id, QStringLiteral("title ") + id, QStringLiteral("1"), 1, 1,
                          QStringLiteral("https://shop.example/item?id=") + id);
            items->addItem(id);
        }
    }
    int top(int index) { return items->rowRect(index).top(); }
    QString idOf(int row) { return row >= 0 ? items->itemModel()->idAt(row) : QStringLiteral("-"); }
    QWidget *view() { return items->viewport(); }
    // The user points at a place of a row and presses there.
    void pressAt(int row, int x, int y, Qt::MouseButton button = Qt::LeftButton)
    {
        // With rows 84 high and the list not scrolled, y 40 in row 1 is y 124 in the viewport.
        const QPoint at(x, top(row) + y);
        moveMouse(view(), at);
        QTest::mouseClick(view(), button, {}, at);
    }
    // One row of a grabbed list, as a row-sized image.
    QImage rowShot(int row) { return grabWidget(view()).copy(0, top(row), ListWidth, RowHeight); }
    // Lets the list run what it has scheduled: its layout, then the paintings it asked for.
    static void settle()
    {
        // One round may post further events, such as a layout that asks for a repaint, so a single
        // call could return too early.
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }
    QPoint global(int x, int y) { return view()->mapToGlobal(QPoint(x, y)); }

    AppFolder app;
    std::unique_ptr<PreviewWindow> preview;
    std::unique_ptr<ItemListView> items;
    std::unique_ptr<ListCommands> commands;
    AddressOpener previousOpener;
    QStringList opened;
    QList<int> pauses;
};

// The cases sit on both sides of the zone edges: x 601 to 659 for both buttons, y 32 to 52 for
// opening and 58 to 78 for the favourite. A press one pixel outside, as at x 600 or y 53, selects
// the row instead.
TEST_F(ItemListInput, PressZonesAsATable)
{
    enum Effect { Open, Favourite, Select };
    struct Case
    {
        int x, y; // y within the row
        Qt::MouseButton button;
        Effect effect;
    };
    const std::vector<Case> cases = {
        {601, 32, Qt::LeftButton, Open},     {659, 52, Qt::LeftButton, Open},       {630, 40, Qt::RightButton, Open},
        {600, 40, Qt::LeftButton, Select},   {660, 40, Qt::LeftButton, Select},     {630, 31, Qt::LeftButton, Select},
        {630, 53, Qt::LeftButton, Select},   {601, 58, Qt::LeftButton, Favourite},  {659, 78, Qt::MiddleButton, Favourite},
        {630, 57, Qt::LeftButton, Select},   {630, 79, Qt::LeftButton, Select},     {40, 40, Qt::LeftButton, Select},
        {630, 40, Qt::MiddleButton, Open},   {40, 40, Qt::RightButton, Select},
    };
    addRows(2);
    for (const Case &c : cases) {
        opened.clear();
        pauses.clear();
        // Needed because a Select case leaves row 1 selected, which would spoil the background
        // check of the next case.
        items->clearSelection();
        // The count carries over between cases: it is 0 until the first Favourite case and 1 from
        // then on, so the other cases compare with it and not with 0.
        const int before = app.favouriteCount("101");
        pressAt(1, c.x, c.y, c.button);
        // Grabbed once and used for all checks of row 1, since the pressed look lasts for one
        // painting only.
        const QImage shot = rowShot(1); // the next painting shows the pressed button
        const std::string where = std::to_string(c.x) + "," + std::to_string(c.y);
        QString why;
        if (c.effect == Open) {
            EXPECT_EQ(opened, QStringList{QStringLiteral("https://shop.example/item?id=101")}) << where;
            EXPECT_TRUE(regionIs(shot, OpenButton, skinColour("2_2"), &why)) << where << ": " << why.toStdString();
        } else {
            EXPECT_TRUE(opened.isEmpty()) << where;
            EXPECT_TRUE(regionLacks(shot, OpenButton, skinColour("2_2"))) << where;
        }
        if (c.effect == Favourite) {
            // Still 1 after the second Favourite case, because storing the same id again adds no
            // entry.
            EXPECT_EQ(app.favouriteCount("101"), 1) << where;
            EXPECT_EQ(pauses, QList<int>{200}) << where;
            EXPECT_TRUE(regionIs(shot, FavouriteButton, skinColour("3_2"), &why)) << where << ": " << why.toStdString();
        } else {
            EXPECT_EQ(app.favouriteCount("101"), before) << where;
            EXPECT_TRUE(pauses.isEmpty()) << where;
            EXPECT_TRUE(regionLacks(shot, FavouriteButton, skinColour("3_2"))) << where;
        }
        // A press on a button does not select its row; only a press elsewhere in the row does.
        EXPECT_EQ(shot.pixelColor(Blank), c.effect == Select ? TreedownLeft : QColor(Qt::white)) << where;
        EXPECT_EQ(rowShot(0).pixelColor(Blank), QColor(Qt::white)) << where << ": the other row stays plain";
    }
    EXPECT_TRUE(commands->errors().isEmpty());
}

TEST_F(ItemListInput, PressBelowTheRowsDoesNothing)
{
    addRows(1);
    // Row 0 ends at y 83. This point is where the open button of a second row would be, so a wrong
    // row lookup would show up as an opened address.
    const QPoint below(630, 84 + 40);
    moveMouse(view(), below);
    QTest::mouseClick(view(), Qt::LeftButton, {}, below);
    EXPECT_TRUE(opened.isEmpty());
    const QImage shot = grabWidget(view());
    EXPECT_EQ(shot.pixelColor(Blank), QColor(Qt::white)) << "the row is not selected";
    QString why;
    EXPECT_TRUE(regionIs(shot, QRect(0, 84, ListWidth, 200), Qt::white, &why)) << why.toStdString();
    EXPECT_EQ(app.favouriteCount("100"), 0);
}

TEST_F(ItemListInput, OpenButtonOpensOnlyWebAddresses)
{
    struct Case
    {
        const char *clickUrl;
        bool opens;
    };
    for (const Case &c : {Case{"http://a.example/x", true}, Case{"", false}, Case{"file:///etc/passwd", false},
                          Case{"javascript:alert(1)", false}}) {
        // Clearing first puts the new record in row 0 each time, so one press position and the id
        // "9" serve for all cases.
        app.clearList(*items);
        opened.clear();
        app.addRecord("9", "t", "1", 0, 0, QString::fromLatin1(c.clickUrl));
        items->addItem("9");
        pressAt(0, 620, 40);
        EXPECT_EQ(opened.size(), c.opens ? 1 : 0) << c.clickUrl;
    }
    // a row whose record is gone opens nothing
    app.clearList(*items);
    opened.clear();
    // No record was added for this id, yet the list takes the row; the press finds no address to
    // open.
    items->addItem("gone");
    pressAt(0, 620, 40);
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(ItemListInput, FavouriteButtonRemovesWhileFavouritesAreListed)
{
    addRows(3);
    // y 60 lies in the favourite zone. No page ids are set yet, so the press stores the item.
    pressAt(1, 620, 60); // add "101"
    ASSERT_EQ(app.favouriteCount("101"), 1);
    pressAt(1, 620, 60); // already stored: still one
    EXPECT_EQ(app.favouriteCount("101"), 1);
    EXPECT_EQ(items->rowCount(), 3);

    // Page ids are what tells that favourites are listed: from here on the same button removes
    // instead of adding.
    app.services().pages().setPageIds(QStringList{"100", "101", "102"});
    moveMouse(view(), QPoint(40, top(1) + 40)); // hover and preview on the row that goes
    ASSERT_TRUE(preview->isVisible());
    pauses.clear();
    pressAt(1, 620, 60);
    // The removal must reach the stored favourites, the page's records and the page's ids, besides
    // the row in the list.
    EXPECT_EQ(app.favouriteCount("101"), 0);
    EXPECT_EQ(app.services().pages().items().findFirst("101"), nullptr);
    EXPECT_FALSE(app.services().pages().hasPageId("101"));
    EXPECT_EQ(pauses, QList<int>{200});
    ASSERT_EQ(items->rowCount(), 2);
    EXPECT_EQ(idOf(0), "100");
    EXPECT_EQ(idOf(1), "102");
    // The list shows two rows, the second one the former third.
    const QImage shot = grabWidget(view());
    QString why;
    EXPECT_TRUE(regionIs(shot, QRect(0, 2 * 84, ListWidth, 84), Qt::white, &why)) << why.toStdString();
    // y 167 is the last pixel line of the second row, where its grey separator is drawn; the
    // former third row has moved up whole.
    EXPECT_EQ(shot.pixelColor(10, 2 * 84 - 1), QColor(168, 168, 168));
    // No reference to the removed row is left: the mouse finds the new second row.
    EXPECT_EQ(items->hoverRow(), -1);
    EXPECT_EQ(items->previewRow(), -1);
    // The row now under the mouse acknowledges the press once, then shows the hover look.
    moveMouse(view(), QPoint(620, top(1) + 60));
    // Each rowShot() paints the list anew, so the order of these two checks matters: the first
    // painting uses up the pressed look and the second shows hover. While favourites are listed
    // the button has the "4" pictures in place of "3".
    EXPECT_TRUE(regionIs(rowShot(1), FavouriteButton, skinColour("4_2"), &why)) << why.toStdString();
    EXPECT_TRUE(regionIs(rowShot(1), FavouriteButton, skinColour("4_1"), &why)) << why.toStdString();
    moveMouse(view(), QPoint(40, top(1) + 40));
    EXPECT_TRUE(preview->isVisible());
    // The removed row had index 1 too, so this also shows that the row now in its place gets a
    // preview of its own.
    EXPECT_EQ(items->previewRow(), 1);
}

TEST(ItemListFavouriteErrors, StoreErrorsEndThePress)
{
    AppFolder app(false); // no favourites database
    ASSERT_TRUE(app.ok()) << app.error().toStdString();
    // The list also works without a preview window, which this test does not need.
    ItemListView items(app.services(), nullptr);
    items.resize(ListWidth + 40, 300);
    QList<int> pauses;
    items.setPause([&](int ms) { pauses << ms; });
    const ListCommands commands(app.services(), items);
    items.show();
    app.addRecord("5", "t", "1");
    items.addItem("5");
    QTest::mouseClick(items.viewport(), Qt::LeftButton, {}, QPoint(620, 60));
    EXPECT_EQ(commands.errors().size(), 1);
    // With a page id present the next press is a removal, so both ways of using the store are seen
    // to fail and report, one error each.
    app.services().pages().appendPageId("5");
    QTest::mouseClick(items.viewport(), Qt::LeftButton, {}, QPoint(620, 60));
    EXPECT_EQ(commands.errors().size(), 2);
    EXPECT_TRUE(pauses.isEmpty()) << "no pause after a failed store";
}

TEST_F(ItemListInput, PreviewPlacementFollowsTheRowPictures)
{
    addRows(2);
    // Two clearly different colours tell below which row's picture the preview holds.
    app.writeCacheFile("100", QColor(10, 200, 10));
    app.writeCacheFile("101", QColor(200, 10, 10));

    moveMouse(view(), QPoint(40, top(0) + 40));
    EXPECT_TRUE(preview->isVisible());
    // The left edge is the value given to setPreviewLeft(), and the top is 221 above the cursor: a
    // cursor at screen y 40 puts it at -181.
    const QPoint firstPlace(333, global(40, top(0) + 40).y() - 221);
    EXPECT_EQ(preview->pos(), firstPlace);
    EXPECT_TRUE(closeTo(preview->picture().pixelColor(5, 5), QColor(10, 200, 10)));

    moveMouse(view(), QPoint(50, top(0) + 10)); // same picture, cursor elsewhere: no move
    EXPECT_EQ(preview->pos(), firstPlace);

    moveMouse(view(), QPoint(300, top(0) + 40)); // same row, outside the picture
    EXPECT_FALSE(preview->isVisible());
    moveMouse(view(), QPoint(40, top(0) + 60)); // back: shown at its earlier place
    EXPECT_TRUE(preview->isVisible());
    EXPECT_EQ(preview->pos(), firstPlace);

    // x 2 and y 80 are the last places still inside the picture zone. A new row places the preview
    // anew, unlike a return to the same row.
    moveMouse(view(), QPoint(2, top(1) + 80)); // next row's picture, zone corner
    EXPECT_EQ(preview->pos(), QPoint(333, global(2, top(1) + 80).y() - 221));
    EXPECT_TRUE(closeTo(preview->picture().pixelColor(5, 5), QColor(200, 10, 10)));

    // empty area below the rows: nothing changes
    moveMouse(view(), QPoint(40, top(1) + 84 + 10));
    EXPECT_TRUE(preview->isVisible());

    // zone limits: x 1 and y 81 are outside the picture
    moveMouse(view(), QPoint(1, top(1) + 40));
    EXPECT_FALSE(preview->isVisible());
    // Brings the preview back first; otherwise it would still be hidden from the step before and
    // the check at y 81 would prove nothing.
    moveMouse(view(), QPoint(40, top(1) + 80));
    EXPECT_TRUE(preview->isVisible());
    moveMouse(view(), QPoint(40, top(1) + 81));
    EXPECT_FALSE(preview->isVisible());
}

TEST_F(ItemListInput, HoverLookFollowsTheMouseAndClearingForgetsRows)
{
    addRows(2);
    QString why;
    // y 32 is the first line of the open zone. Only the button under the mouse changes, so the
    // favourite button keeps its plain picture "3".
    moveMouse(view(), QPoint(620, top(0) + 32));
    QImage row0 = rowShot(0);
    EXPECT_TRUE(regionIs(row0, OpenButton, skinColour("2_1"), &why)) << why.toStdString();
    EXPECT_TRUE(regionIs(row0, FavouriteButton, skinColour("3"), &why)) << why.toStdString();

    // y 78 is the last line of the favourite zone. Leaving row 0 must also repaint it, which the
    // check after the second grab covers.
    moveMouse(view(), QPoint(620, top(1) + 78));
    QImage row1 = rowShot(1);
    EXPECT_TRUE(regionIs(row1, OpenButton, skinColour("2"), &why)) << why.toStdString();
    EXPECT_TRUE(regionIs(row1, FavouriteButton, skinColour("3_1"), &why)) << why.toStdString();
    row0 = rowShot(0);
    EXPECT_TRUE(regionIs(row0, OpenButton, skinColour("2"), &why)) << "the row left: " << why.toStdString();

    // Empty list area below the rows leaves the hover look in place.
    moveMouse(view(), QPoint(620, top(1) + 84 + 30));
    EXPECT_TRUE(regionIs(rowShot(1), FavouriteButton, skinColour("3_1"), &why)) << why.toStdString();

    // Gives the list both a hover row and a preview row, so that clearing has two references to
    // forget.
    moveMouse(view(), QPoint(40, top(1) + 40));
    ASSERT_TRUE(preview->isVisible());
    app.clearList(*items);
    EXPECT_EQ(items->hoverRow(), -1);
    EXPECT_EQ(items->previewRow(), -1);
    EXPECT_TRUE(regionIs(grabWidget(view()), QRect(0, 0, ListWidth, 2 * 84), Qt::white, &why)) << why.toStdString();

    // The next movement finds the new row under the mouse.
    addRows(1);
    // The new row has the same index and id as one before the clearing, and must still take the
    // hover look.
    moveMouse(view(), QPoint(620, top(0) + 40));
    EXPECT_TRUE(regionIs(rowShot(0), OpenButton, skinColour("2_1"), &why)) << why.toStdString();
}

TEST_F(ItemListInput, RealPressesAndMovesReachTheView)
{
    addRows(1);
    // No movement comes before this press, so the row and zone must come from the press position
    // and not from an earlier hover.
    QTest::mouseClick(items->viewport(), Qt::LeftButton, {}, QPoint(630, 40));
    EXPECT_EQ(opened.size(), 1);
    QTest::mouseClick(items->viewport(), Qt::LeftButton, {}, QPoint(300, 40));
    EXPECT_TRUE(items->selectionModel()->isRowSelected(0, QModelIndex()));

    // Built by hand as a movement with no button held. sendEvent() delivers it at once, so the
    // hover state can be read right after.
    QMouseEvent move(QEvent::MouseMove, QPointF(620, 40), items->viewport()->mapToGlobal(QPointF(620, 40)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(items->viewport(), &move);
    EXPECT_EQ(items->hoverRow(), 0);
    EXPECT_TRUE(items->rowDelegate()->openHovered());
}

TEST_F(ItemListInput, PictureReadyRepaintsOnlyRowsWithTheId)
{
    addRows(3);
    // The rows each painting of the list covers.
    QList<QString> painted;
    // Adds an id for each row that a paint event touches, so a row painted twice appears twice.
    PaintWatcher watcher(view(), [&](const QRegion &region) {
        for (int row = 0; row < items->rowCount(); ++row) {
            if (region.intersects(items->rowRect(row)))
                painted << idOf(row);
        }
    });
    // The first paintings after adding rows are let through and dropped, so that the list below
    // holds only what pictureReady() causes.
    settle();
    painted.clear();

    QImage blue(80, 80, QImage::Format_RGB32);
    blue.fill(QColor(10, 10, 200));
    items->pictureReady("101", blue);
    settle();
    // Exactly one entry: the row was painted once, and neither neighbour was touched.
    EXPECT_EQ(painted, QList<QString>{"101"});
    EXPECT_TRUE(items->itemModel()->hasPicture(1)) << "row 1 holds its picture";
    EXPECT_FALSE(items->itemModel()->hasPicture(0));

    painted.clear();
    items->pictureReady("nope", blue);
    settle();
    EXPECT_TRUE(painted.isEmpty());

    // after the page is cleared, an old id finds no row
    app.clearList(*items);
    app.addRecord("200", "t", "1");
    items->addItem("200");
    settle();
    painted.clear();
    // "101" had a row before the clearing. A picture that arrives late for it must not repaint the
    // row that now stands in the list.
    items->pictureReady("101", blue);
    settle();
    EXPECT_TRUE(painted.isEmpty());

    // the queued hand-over of the picture loader
    ASSERT_TRUE(QMetaObject::invokeMethod(items.get(), "pictureReady", Qt::QueuedConnection,
                                          Q_ARG(QString, QStringLiteral("200")), Q_ARG(QImage, blue)));
    EXPECT_TRUE(painted.isEmpty()) << "nothing before the GUI thread runs the hand-over";
    settle(); // runs the hand-over, which asks for a repaint, and the repaint
    EXPECT_EQ(painted, QList<QString>{"200"});
}

} // namespace

} // namespace mirelo
