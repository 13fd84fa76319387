/*
 * Exercises the category tree from two sides. Some tests draw a row straight into an image and
 * compare it with one built independently; others show the widget, send mouse input to its
 * viewport and read back pixel colours. Rows come from AddCategory, whose second argument is the
 * cid number of the parent, with 0 for the top level, so a parent must be added before its
 * children. Positions rely on rows 24 pixels high: y 0 to 23 is the first visible row and y 24 to
 * 47 the second.
 */
#include "list_font.h"
#include "uleftTree.h"
#include "app_services.h"
#include "view_fixture.h"

#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace viewtest;

namespace {

// is_parent is text, not a flag, because the marker depends on the exact string. The default makes
// a row without a marker.
Category makeCategory(const QString &cid, const QString &name, const QString &isParent = QStringLiteral("false"))
{
    Category c;
    c.cid = cid;
    c.name = name;
    c.is_parent = isParent;
    return c;
}

class CategoryTree : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(app.ok()) << app.error().toStdString();
        tree.resize(202, 300);
        left = std::make_unique<TleftTree>(&tree, app.zip());
    }
    // Calls the row painter directly on a white image, so neither scrolling nor the mouse plays a
    // part and the selected state is simply what the caller passes.
    QImage paint(VirtualNode *node, bool selected = false)
    {
        QImage image = WhiteImage(Width, TleftTree::RowHeight);
        QPainter painter(&image);
        left->DrawCategoryRow(painter, node, QRect(0, 0, Width, TleftTree::RowHeight), selected);
        return image;
    }
    // A null parent means the top level. Names are joined by spaces, so a name that itself
    // contains a space cannot be told from two rows.
    QString childNames(VirtualNode *parent)
    {
        QStringList names;
        const int n = parent ? parent->childCount() : tree.topLevelCount();
        for (int i = 0; i < n; ++i)
            names << TleftTree::category(parent ? parent->child(i) : tree.topLevelNode(i))->name;
        return names.join(QLatin1Char(' '));
    }

    static constexpr int Width = 202;
    // The expected colours are written out here instead of being read from the drawing code, so a
    // change there makes the tests fail.
    const QColor Hover{254, 240, 183};
    const QColor Selection{187, 228, 255};
    AppFolder app;
    VirtualDrawTree tree;
    // Declared after the tree it points to, so it is destroyed first.
    std::unique_ptr<TleftTree> left;
};

TEST_F(CategoryTree, MarkerAndNamePositionsByDepth)
{
    VirtualNode *top = left->AddCategory(makeCategory("16", "女装", "true"), 0);
    VirtualNode *sub = left->AddCategory(makeCategory("50010850", "连衣裙", "true"), 16);
    VirtualNode *leaf = left->AddCategory(makeCategory("50000671", "T恤"), 50010850);
    ASSERT_EQ(sub->parent(), top);
    ASSERT_EQ(leaf->parent(), sub);

    struct Case
    {
        VirtualNode *node;
        int markerX; // -1: none
        int textX;
        const char *name;
    };
    const QFont font = ListFont(ListTextPixels);
    // Each level moves the text by 10 pixels (12, 22, 32) and the marker by 7 (3, 10).
    for (const Case &c : {Case{top, 3, 12, "女装"}, Case{sub, 10, 22, "连衣裙"}, Case{leaf, -1, 32, "T恤"}}) {
        const QImage image = paint(c.node);
        QImage expected = WhiteImage(Width, TleftTree::RowHeight);
        if (c.markerX >= 0) {
            QPainter p(&expected);
            p.fillRect(QRect(c.markerX, 7, MarkerSize, MarkerSize), MarkerColour);
        }
        DrawReferenceText(expected, QPoint(c.textX, 5), font, Qt::black, QString::fromUtf8(c.name));
        QString why;
        // The whole row is compared, so a stray marker on the leaf or any extra paint fails as
        // well.
        EXPECT_TRUE(SameRegion(image, expected, QRect(0, 0, Width, TleftTree::RowHeight), &why))
            << c.name << ": " << why.toStdString();
    }
}

TEST_F(CategoryTree, MarkerOnlyForExactTrue)
{
    for (const char *isParent : {"false", "True", "TRUE", "", "true "}) {
        VirtualNode *node = left->AddCategory(makeCategory("1", "x", QString::fromLatin1(isParent)), 0);
        EXPECT_TRUE(RegionLacks(paint(node), QRect(0, 0, Width, TleftTree::RowHeight), MarkerColour))
            << '"' << isParent << '"';
    }
    VirtualNode *node = left->AddCategory(makeCategory("2", "y", "true"), 0);
    QString why;
    // Counterpart to the loop: the marker is found when the text is exactly "true", so the loop
    // cannot pass merely by looking for a wrong colour.
    EXPECT_TRUE(RegionIs(paint(node), QRect(3, 7, MarkerSize, MarkerSize), MarkerColour, &why)) << why.toStdString();
}

// The row colours the user sees, driven by real mouse input on the viewport.
TEST_F(CategoryTree, HoverFollowsTheMouseAndLeavesOverEmptyArea)
{
    tree.show();
    left->AddCategory(makeCategory("1", "a"), 0);
    left->AddCategory(makeCategory("2", "b"), 0);
    QWidget *view = tree.viewport();
    const QPoint rowA(150, 20), rowB(150, 24 + 20); // blank parts of the two rows

    EXPECT_EQ(Grab(view).pixelColor(rowA), QColor(Qt::white));
    // The mouse is at y 5 and the pixel is read at y 20, so the colour must fill the row and not
    // just the area near the pointer.
    MoveMouse(view, QPoint(50, 5));
    QImage shot = Grab(view);
    EXPECT_EQ(shot.pixelColor(rowA), Hover);
    EXPECT_EQ(shot.pixelColor(0, 0), Hover) << "the whole row";
    EXPECT_EQ(shot.pixelColor(rowB), QColor(Qt::white));

    // y 30 falls in the second row, so the first has to lose its colour in the same move.
    MoveMouse(view, QPoint(50, 30));
    shot = Grab(view);
    EXPECT_EQ(shot.pixelColor(rowA), QColor(Qt::white));
    EXPECT_EQ(shot.pixelColor(rowB), Hover);

    MoveMouse(view, QPoint(50, 200)); // below the last row
    shot = Grab(view);
    EXPECT_EQ(shot.pixelColor(rowA), QColor(Qt::white));
    EXPECT_EQ(shot.pixelColor(rowB), QColor(Qt::white));
}

TEST_F(CategoryTree, APressedRowShowsTheSelectionColourAlsoUnderTheMouse)
{
    tree.show();
    left->AddCategory(makeCategory("1", "a", "true"), 0);
    left->AddCategory(makeCategory("2", "b"), 0);
    QWidget *view = tree.viewport();
    const QPoint rowA(150, 20), rowB(150, 24 + 20);

    // The user moves onto row b and presses it: hover and selected, the selection wins.
    MoveMouse(view, QPoint(60, 24 + 10));
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(60, 24 + 10));
    QImage shot = Grab(view);
    EXPECT_EQ(shot.pixelColor(rowB), Selection);
    EXPECT_EQ(shot.pixelColor(0, 24), Selection) << "the whole row";
    EXPECT_EQ(shot.pixelColor(rowA), QColor(Qt::white));

    // Away from it: the selection stays, row a takes the hover colour.
    MoveMouse(view, QPoint(60, 10));
    shot = Grab(view);
    EXPECT_EQ(shot.pixelColor(rowB), Selection);
    EXPECT_EQ(shot.pixelColor(rowA), Hover);

    // Pressing row a moves the selection there.
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(60, 10));
    shot = Grab(view);
    EXPECT_EQ(shot.pixelColor(rowA), Selection);
    EXPECT_EQ(shot.pixelColor(rowB), QColor(Qt::white));

    // A press below the rows keeps it, and so do the other buttons.
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(60, 200));
    EXPECT_EQ(Grab(view).pixelColor(rowA), Selection);
    for (Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton}) {
        // The last MoveMouse went to row a, so row b is expected to stay white: these clicks
        // neither select it nor give it the hover colour.
        QTest::mouseClick(view, button, {}, QPoint(60, 24 + 10));
        shot = Grab(view);
        EXPECT_EQ(shot.pixelColor(rowA), Selection) << button;
        EXPECT_EQ(shot.pixelColor(rowB), QColor(Qt::white)) << button;
    }
}

TEST_F(CategoryTree, ThePressedRowIsSelectedBeforeThePressIsHandled)
{
    // The window's handler collapses a pressed parent. Scrolled to the end,
    // the list then shrinks and scrolls back, so that another row comes under
    // the mouse; the row the user pressed is the one selected all the same.
    tree.resize(202, 24 * 3);
    tree.show();
    for (int i = 0; i < 5; ++i)
        left->AddCategory(makeCategory(QString::number(10 + i), QStringLiteral("r%1").arg(i)), 0);
    VirtualNode *a = left->AddCategory(makeCategory("1", "a", "true"), 0);
    left->AddCategory(makeCategory("2", "a0"), 1);
    // Rows start collapsed, so this opens a and brings a0 into the list, making seven rows.
    left->toggle(a);
    QObject::connect(&tree, &VirtualDrawTree::mousePressed, &tree,
                     [this](Qt::MouseButton, Qt::KeyboardModifiers, QPoint pos, bool) {
                         left->toggle(tree.nodeAt(pos));
                     });
    QScrollBar *bar = tree.verticalScrollBar();
    // Seven rows take 168 pixels and 72 are visible, so the maximum is 96 and a lies at y 24 to
    // 47. Once it collapses, six rows allow a scroll of 72: r4 moves to y 24 and a to y 48.
    bar->setValue(bar->maximum()); // r4, a, a0 in view
    ASSERT_EQ(left->categoryAt(QPoint(60, 30))->name, "a");

    QWidget *view = tree.viewport();
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(60, 30));
    ASSERT_EQ(left->categoryAt(QPoint(60, 60))->name, "a") << "collapsed and scrolled back by one row";
    const QImage shot = Grab(view);
    // y 68 is inside a at its new place. Selecting by position after the handler ran would have
    // coloured r4 at y 44 instead.
    EXPECT_EQ(shot.pixelColor(150, 48 + 20), Selection);
    EXPECT_EQ(shot.pixelColor(150, 24 + 20), QColor(Qt::white)) << "r4, now under the mouse";
}

TEST_F(CategoryTree, ParentsAreFoundInPreOrderAlsoWhenCollapsed)
{
    left->AddCategory(makeCategory("10", "A"), 0);
    VirtualNode *a1 = left->AddCategory(makeCategory("11", "A1"), 10);
    left->AddCategory(makeCategory("20", "B"), 0);
    left->AddCategory(makeCategory("11", "B-dup"), 20); // same cid later in pre-order
    // Two rows have cid 11. The search runs in pre-order (A, A1, B, B-dup), so A1 is met first and
    // gets the child.
    left->AddCategory(makeCategory("12", "A1a"), 11);   // goes under the first "11", which is collapsed
    EXPECT_EQ(childNames(a1), "A1a");
    EXPECT_EQ(left->FindCategoryNode(11), a1);

    left->AddCategory(makeCategory("30", "orphan"), 999); // no such row: top level
    left->AddCategory(makeCategory("abc", "named"), 0);
    left->AddCategory(makeCategory("31", "under nothing"), 0);
    // Five rows, the last one named "under nothing". It was added under 0 and is at the top level,
    // although the row "abc" also has cid number 0: as a parent, 0 means the top level and not a
    // row to look up.
    EXPECT_EQ(childNames(nullptr), "A B orphan named under nothing");
    EXPECT_EQ(left->FindCategoryNode(999), nullptr);
    EXPECT_EQ(TleftTree::CidNumber("abc"), 0);
    EXPECT_EQ(TleftTree::CidNumber("50010850"), 50010850);
    EXPECT_EQ(TleftTree::CidNumber("99999999999"), 0) << "out of range is not a number";
}

TEST_F(CategoryTree, RowsKeepTheirOwnCopyOfTheRecord)
{
    Category record = makeCategory("16", "女装", "true");
    app.common().pages().appendCategory(record);
    // Set after the page list received its copy, so the row is handed a record that says expanded
    // while the stored one does not.
    record.expanded = true;
    left->AddCategory(record, 0);
    tree.show();
    // categoryAt gives a pointer into the row's own record, so a write through it is seen by the
    // next call and leaves the page list untouched.
    Category *own = left->categoryAt(QPoint(20, 10));
    ASSERT_NE(own, nullptr);
    EXPECT_FALSE(own->expanded) << "a row starts not expanded";
    own->expanded = true;
    EXPECT_TRUE(left->categoryAt(QPoint(20, 10))->expanded);
    EXPECT_FALSE(app.common().pages().categories().front().expanded);
    EXPECT_EQ(left->categoryAt(QPoint(20, 40)), nullptr);
}

TEST_F(CategoryTree, ToggleShowsAndHidesChildren)
{
    tree.show();
    VirtualNode *a = left->AddCategory(makeCategory("1", "a", "true"), 0);
    left->AddCategory(makeCategory("2", "a1"), 1);
    left->AddCategory(makeCategory("3", "b"), 0);
    // The second visible row tells the state: b while a is collapsed, a1 once it is open.
    EXPECT_EQ(left->categoryAt(QPoint(20, 30))->name, "b");
    left->toggle(a);
    EXPECT_EQ(left->categoryAt(QPoint(20, 30))->name, "a1");
    EXPECT_EQ(tree.depth(tree.nodeAt(QPoint(20, 30))), 1);
    EXPECT_TRUE(tree.toggleOnDoubleClick());
}

} // namespace
