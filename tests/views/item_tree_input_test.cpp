// Presses, mouse movement, the preview placement and the picture hand-over of
// the item list, on a shown list widget.

#include "exception.h"
#include "frmimgframe.h"
#include "outside_links.h"
#include "uItemTree.h"
#include "ucommon.h"
#include "view_fixture.h"

#include <QApplication>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

using namespace viewtest;

namespace {

// Fixture that ties TItemTree to a shown tree widget and a preview window. Opening an address,
// pausing and reading the cursor go through replaceable functions, so the tests record the first
// two and set the third. A press can then be checked by its traces in opened, pauses, the
// selection and the favourites, with no browser started and no real wait.
class ItemListInput : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(app.ok()) << app.error().toStdString();
        // The opener is installed through a free function and would outlast the test, while the
        // lambda captures this fixture. The one it replaces is kept so that TearDown can put it
        // back.
        previousOpener = SetAddressOpener([this](const QUrl &url) { opened << url.toString(); });
        tree.resize(ListWidth + 40, 400);
        preview = std::make_unique<Tfrm_imgframe>(app.common().TempPath);
        items = std::make_unique<TItemTree>(&tree, app.common(), preview.get());
        items->Pause = [this](int ms) { pauses << ms; };
        items->CursorPos = [this] { return cursor; };
        // The placement test expects this value as the x coordinate of the preview window.
        app.common().PreviewLeft = 333;
        tree.show();
    }
    void TearDown() override
    {
        // The list was given raw pointers to the tree and the preview, so it is destroyed before
        // them.
        items.reset();
        preview.reset();
        SetAddressOpener(previousOpener);
    }
    void addRows(int n)
    {
        for (int i = 0; i < n; ++i) {
            // Ids restart at 100 on each call, so row i holds id 100 + i provided the list was
            // empty before.
            const QString id = QString::number(100 + i);
            app.addRecord(id, QStringLiteral("title ") + id, QStringLiteral("1"), 1, 1,
                          QStringLiteral("https://shop.example/item?id=") + id);
            items->AddItemNode(id);
        }
    }
    int top(int index) { return tree.displayRect(tree.topLevelNode(index)).top(); }
    // A null node gives "-", which matches no id, so a missing row shows up as a failed comparison
    // instead of a crash.
    QString idOf(const VirtualNode *node) { return node ? node->dataAs<ItemNodeData>()->id : QStringLiteral("-"); }

    AppFolder app;
    VirtualDrawTree tree;
    std::unique_ptr<Tfrm_imgframe> preview;
    std::unique_ptr<TItemTree> items;
    AddressOpener previousOpener;
    QStringList opened;
    QList<int> pauses;
    QPoint cursor{500, 700};
};

TEST_F(ItemListInput, PressZonesAsATable)
{
    enum Effect { Open, Favourite, Select };
    struct Case
    {
        int x, y; // y within the row
        Qt::MouseButton button;
        Effect effect;
    };
    // The cases sit on both sides of the zone edges. Open covers x 601 to 659 and y 32 to 52
    // within the row; 600, 660, 31 and 53 fall through to selecting the row. The favourite button
    // is tested at y 58 and 78, with 57 and 79 outside. The right and middle buttons trigger the
    // two buttons as well.
    const std::vector<Case> cases = {
        {601, 32, Qt::LeftButton, Open},     {659, 52, Qt::LeftButton, Open},       {630, 40, Qt::RightButton, Open},
        {600, 40, Qt::LeftButton, Select},   {660, 40, Qt::LeftButton, Select},     {630, 31, Qt::LeftButton, Select},
        {630, 53, Qt::LeftButton, Select},   {601, 58, Qt::LeftButton, Favourite},  {659, 78, Qt::MiddleButton, Favourite},
        {630, 57, Qt::LeftButton, Select},   {630, 79, Qt::LeftButton, Select},     {40, 40, Qt::LeftButton, Select},
    };
    addRows(2);
    for (const Case &c : cases) {
        opened.clear();
        pauses.clear();
        // The same row is pressed in each case, so an earlier selection would hide a press that
        // fails to select.
        tree.setSelected(nullptr);
        // The first favourite case stores "101" and it stays stored, so the count is 0 for the
        // early cases and 1 for the last ones. Cases that must not touch it compare with this
        // value, not with 0.
        const int before = app.favouriteCount("101");
        // Aims at the second row, so a zone check that forgot to subtract the row's top would
        // fail: with 84 pixel rows, y 32 is sent as 116.
        items->ItemMouseDown(c.button, {}, c.x, top(1) + c.y);
        const std::string where = std::to_string(c.x) + "," + std::to_string(c.y);
        EXPECT_EQ(items->PressedOpen(), c.effect == Open) << where;
        EXPECT_EQ(items->PressedFavourite(), c.effect == Favourite) << where;
        if (c.effect == Open)
            EXPECT_EQ(opened, QStringList{QStringLiteral("https://shop.example/item?id=101")}) << where;
        else
            EXPECT_TRUE(opened.isEmpty()) << where;
        if (c.effect == Favourite) {
            EXPECT_EQ(app.favouriteCount("101"), 1) << where;
            // Storing a favourite asks for one pause of 200 ms through the Pause function, which
            // the fixture replaced by a recorder.
            EXPECT_EQ(pauses, QList<int>{200}) << where;
        } else {
            EXPECT_EQ(app.favouriteCount("101"), before) << where;
            EXPECT_TRUE(pauses.isEmpty()) << where;
        }
        EXPECT_EQ(tree.selectedNode(), c.effect == Select ? tree.topLevelNode(1) : nullptr) << where;
    }
}

TEST_F(ItemListInput, PressBelowTheRowsDoesNothing)
{
    addRows(1);
    // The single row covers y 0 to 83, so 124 lies below it, although x 630 and y 40 would hit the
    // open button of a second row.
    items->ItemMouseDown(Qt::LeftButton, {}, 630, 84 + 40);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(tree.selectedNode(), nullptr);
    EXPECT_FALSE(items->PressedOpen());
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
        // Clearing also empties ItemList, so each round starts with one record "9" and its row at
        // index 0.
        items->ClearItems();
        opened.clear();
        app.addRecord("9", "t", "1", 0, 0, QString::fromLatin1(c.clickUrl));
        items->AddItemNode("9");
        items->ItemMouseDown(Qt::LeftButton, {}, 620, top(0) + 40);
        EXPECT_EQ(opened.size(), c.opens ? 1 : 0) << c.clickUrl;
    }
    // a row whose record is gone opens nothing
    items->ClearItems();
    opened.clear();
    items->AddItemNode("gone");
    items->ItemMouseDown(Qt::LeftButton, {}, 620, top(0) + 40);
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(ItemListInput, FavouriteButtonRemovesWhileFavouritesAreListed)
{
    addRows(3);
    items->ItemMouseDown(Qt::LeftButton, {}, 620, top(1) + 60); // add "101"
    ASSERT_EQ(app.favouriteCount("101"), 1);
    items->ItemMouseDown(Qt::LeftButton, {}, 620, top(1) + 60); // already stored: still one
    EXPECT_EQ(app.favouriteCount("101"), 1);
    EXPECT_EQ(items->rowCount(), 3);

    // With the ids in PageIdList, the same press that stored "101" above now takes it out.
    app.common().PageIdList = QStringList{"100", "101", "102"};
    items->ItemMouseMove(40, top(1) + 40); // hover and preview on the row that goes
    ASSERT_EQ(items->PreviewNode(), tree.topLevelNode(1));
    pauses.clear();
    items->ItemMouseDown(Qt::LeftButton, {}, 620, top(1) + 60);
    // The removal has to reach the row, ItemList, the stored favourite and PageIdList. Row "102"
    // moves up to index 1.
    EXPECT_EQ(items->rowCount(), 2);
    EXPECT_EQ(idOf(tree.topLevelNode(0)), "100");
    EXPECT_EQ(idOf(tree.topLevelNode(1)), "102");
    EXPECT_EQ(app.common().ItemList.findFirst("101"), nullptr);
    EXPECT_EQ(app.favouriteCount("101"), 0);
    EXPECT_FALSE(app.common().HasPageId("101"));
    // The mouse was over the removed row, so both pointers must be cleared with it; otherwise they
    // would refer to a node that no longer exists.
    EXPECT_EQ(items->HoverNode(), nullptr);
    EXPECT_EQ(items->PreviewNode(), nullptr);
    EXPECT_EQ(pauses, QList<int>{200});
}

TEST(ItemListFavouriteErrors, StoreErrorsReachTheCaller)
{
    AppFolder app(false); // no favourites database
    ASSERT_TRUE(app.ok()) << app.error().toStdString();
    VirtualDrawTree tree;
    tree.resize(ListWidth + 40, 300);
    TItemTree items(&tree, app.common(), nullptr);
    QList<int> pauses;
    items.Pause = [&](int ms) { pauses << ms; };
    tree.show();
    app.addRecord("5", "t", "1");
    items.AddItemNode("5");
    // y 60 is inside the favourite button of the first row. The store's exception has to pass
    // through ItemMouseDown to its caller.
    EXPECT_THROW(items.ItemMouseDown(Qt::LeftButton, {}, 620, 60), Exception);
    // Listing the id switches the press from adding to removing, so the second throw covers the
    // other path.
    app.common().PageIdList << "5";
    EXPECT_THROW(items.ItemMouseDown(Qt::LeftButton, {}, 620, 60), Exception);
    // The exception leaves before Pause is called on either path.
    EXPECT_TRUE(pauses.isEmpty());
}

TEST_F(ItemListInput, PreviewPlacementFollowsTheRowPictures)
{
    addRows(2);
    // The two pictures differ in colour, so a pixel of the preview tells which row's file was
    // loaded.
    app.writeCacheFile("100", QColor(10, 200, 10));
    app.writeCacheFile("101", QColor(200, 10, 10));

    items->ItemMouseMove(40, top(0) + 40);
    EXPECT_TRUE(preview->isVisible());
    // x comes from PreviewLeft, y is the cursor's y minus 221: 700 - 221 = 479.
    EXPECT_EQ(preview->pos(), QPoint(333, 700 - 221));
    EXPECT_EQ(items->PreviewNode(), tree.topLevelNode(0));
    EXPECT_TRUE(CloseTo(preview->picture().pixelColor(5, 5), QColor(10, 200, 10)));

    // Placing the preview again would now give y 760 - 221 = 539, so an unchanged 479 proves that
    // a move within the same picture does not place it anew.
    cursor = QPoint(500, 760);
    items->ItemMouseMove(50, top(0) + 10); // same picture: no move
    EXPECT_EQ(preview->pos(), QPoint(333, 479));

    items->ItemMouseMove(300, top(0) + 40); // same row, outside the picture
    // Leaving the picture hides the window without dropping its place, which the return to the
    // same row relies on.
    EXPECT_FALSE(preview->isVisible());
    items->ItemMouseMove(40, top(0) + 40); // back: shown at its earlier place
    EXPECT_TRUE(preview->isVisible());
    EXPECT_EQ(preview->pos(), QPoint(333, 479));

    items->ItemMouseMove(2, top(1) + 80); // next row's picture, zone corner
    // A different row does place the window again, from the cursor's current y, and loads that
    // row's picture.
    EXPECT_EQ(preview->pos(), QPoint(333, 760 - 221));
    EXPECT_EQ(items->PreviewNode(), tree.topLevelNode(1));
    EXPECT_TRUE(CloseTo(preview->picture().pixelColor(5, 5), QColor(200, 10, 10)));

    // empty area below the rows: nothing changes
    items->ItemMouseMove(40, top(1) + 84 + 10);
    EXPECT_TRUE(preview->isVisible());
    EXPECT_EQ(items->HoverNode(), tree.topLevelNode(1));

    // zone limits: x 1 and y 81 are outside the picture
    items->ItemMouseMove(1, top(1) + 40);
    EXPECT_FALSE(preview->isVisible());
    items->ItemMouseMove(40, top(1) + 80);
    EXPECT_TRUE(preview->isVisible());
    items->ItemMouseMove(40, top(1) + 81);
    EXPECT_FALSE(preview->isVisible());
}

TEST_F(ItemListInput, HoverFlagsAndClearingForgetsRows)
{
    addRows(2);
    // Hovering uses the zones that presses use: y 32 is the top edge of the open button and y 78
    // the bottom edge of the favourite button.
    items->ItemMouseMove(620, top(0) + 32);
    EXPECT_TRUE(items->HoverOpen());
    EXPECT_FALSE(items->HoverFavourite());
    items->ItemMouseMove(620, top(1) + 78);
    EXPECT_FALSE(items->HoverOpen());
    EXPECT_TRUE(items->HoverFavourite());
    EXPECT_EQ(items->HoverNode(), tree.topLevelNode(1));

    items->ItemMouseMove(40, top(1) + 40);
    ASSERT_NE(items->PreviewNode(), nullptr);
    // Hover and preview both point at the second row here, so clearing has to reset them along
    // with the rows and the records.
    items->ClearItems();
    EXPECT_EQ(items->HoverNode(), nullptr);
    EXPECT_EQ(items->PreviewNode(), nullptr);
    EXPECT_EQ(items->rowCount(), 0);
    EXPECT_TRUE(app.common().ItemList.isEmpty());

    addRows(1);
    // A row added after clearing takes the hover as usual; x 300 is outside the picture, so no
    // preview is involved.
    items->ItemMouseMove(300, top(0) + 40);
    EXPECT_EQ(items->HoverNode(), tree.topLevelNode(0));
}

TEST_F(ItemListInput, RealPressesAndMovesReachTheView)
{
    addRows(1);
    // the window's press handler forwards every press, as the main window does
    QObject::connect(&tree, &VirtualDrawTree::mousePressed,
                     [this](Qt::MouseButton b, Qt::KeyboardModifiers m, QPoint p, bool) {
                         items->ItemMouseDown(b, m, p.x(), p.y());
                     });
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, QPoint(630, 40));
    EXPECT_EQ(opened.size(), 1);
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, QPoint(300, 40));
    EXPECT_EQ(tree.selectedNode(), tree.topLevelNode(0));

    QMouseEvent move(QEvent::MouseMove, QPointF(620, 40), tree.viewport()->mapToGlobal(QPointF(620, 40)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    // No handler is connected for moves, unlike for presses, so the list has to pick them up from
    // the view by itself. sendEvent delivers the event before it returns, which lets the checks
    // follow at once.
    QApplication::sendEvent(tree.viewport(), &move);
    EXPECT_EQ(items->HoverNode(), tree.topLevelNode(0));
    EXPECT_TRUE(items->HoverOpen());
}

TEST_F(ItemListInput, PictureReadyRepaintsOnlyRowsWithTheId)
{
    addRows(3);
    QList<QString> painted;
    tree.setPaintFunction([&](QPainter &p, VirtualNode *node, const QRect &r, bool s) {
        // Records the row and then draws it as usual, so painted lists the repainted rows in
        // order.
        painted << idOf(node);
        items->DrawItemRow(p, node, r, s);
    });
    // Lets the first full paint happen and drops its entries, so what is recorded later comes from
    // PictureReady alone.
    QApplication::processEvents();
    painted.clear();

    app.writeCacheFile("101", QColor(10, 10, 200));
    items->PictureReady("101");
    QApplication::processEvents();
    EXPECT_EQ(painted, QList<QString>{"101"});
    EXPECT_TRUE(tree.topLevelNode(1)->dataAs<ItemNodeData>()->picture_loaded);
    EXPECT_FALSE(tree.topLevelNode(0)->dataAs<ItemNodeData>()->picture_loaded);

    painted.clear();
    items->PictureReady("nope");
    QApplication::processEvents();
    EXPECT_TRUE(painted.isEmpty());

    // after the page is cleared, an old id finds no row
    items->ClearItems();
    app.addRecord("200", "t", "1");
    items->AddItemNode("200");
    QApplication::processEvents();
    painted.clear();
    items->PictureReady("101");
    QApplication::processEvents();
    EXPECT_TRUE(painted.isEmpty());

    // the queued hand-over of the workers
    ASSERT_TRUE(QMetaObject::invokeMethod(items.get(), "PictureReady", Qt::QueuedConnection,
                                          Q_ARG(QString, QStringLiteral("200"))));
    // The queued call has merely been posted so far. It finds PictureReady by name at run time, so
    // that method must remain invokable with one QString.
    EXPECT_TRUE(painted.isEmpty()) << "nothing before the GUI thread runs the hand-over";
    QApplication::processEvents(); // runs the hand-over, which asks for a repaint
    QApplication::processEvents(); // the repaint
    EXPECT_EQ(painted, QList<QString>{"200"});
}

} // namespace
