/*
 * Tests the tree widget through its public calls: row layout, walking, sorting, selection,
 * painting and mouse reports. Each test gets a fresh tree from the fixture, fills it with Tag
 * nodes through add(), and reads the order back as one string through preOrder() or topLevel().
 * The expected coordinates rest on the row height of 20 set in SetUp, so visible row n, counted
 * from 0, covers y from 20n to 20n+19.
 */
#include "virtual_draw_tree.h"

#include <QApplication>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The text identifies a node in the expected strings; the key matters to the sort test alone.
struct Tag : VirtualNodeData
{
    explicit Tag(QString t, int k = 0) : text(std::move(t)), key(k) {}
    QString text;
    int key;
};

// Gives "-" for a null node or one without data, so a missing node shows up in a joined string
// instead of crashing the test.
QString TagOf(const VirtualNode *node)
{
    const Tag *tag = node ? node->dataAs<Tag>() : nullptr;
    return tag ? tag->text : QStringLiteral("-");
}

class VirtualDrawTreeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        tree.resize(300, 200);
        tree.setDefaultNodeHeight(20);
    }
    // A null parent adds a top-level row. The tree owns the Tag; the returned pointer is good
    // until the node is deleted or the tree cleared.
    VirtualNode *add(VirtualNode *parent, const QString &text, int key = 0)
    {
        return tree.appendChild(parent, std::make_unique<Tag>(text, key));
    }
    QString preOrder() const
    {
        QStringList seen;
        // The visitor returns true to go on, so the walk covers the whole tree.
        tree.walkPreOrder([&](VirtualNode *node) {
            seen << TagOf(node);
            return true;
        });
        return seen.join(QLatin1Char(' '));
    }
    QString topLevel() const
    {
        QStringList seen;
        for (int i = 0; i < tree.topLevelCount(); ++i)
            seen << TagOf(tree.topLevelNode(i));
        return seen.join(QLatin1Char(' '));
    }
    VirtualDrawTree tree;
};

TEST_F(VirtualDrawTreeTest, RowsUnderCollapsedParentsTakeNoPlace)
{
    VirtualNode *a = add(nullptr, "a");
    VirtualNode *a1 = add(a, "a1");
    VirtualNode *b = add(nullptr, "b");

    // a starts collapsed: a covers y 0 to 19 and b 20 to 39, so 19 and 20 test both sides of the
    // border and 40 is the first place without a row.
    EXPECT_EQ(tree.visibleCount(), 2);
    EXPECT_EQ(tree.nodeAt(QPoint(5, 0)), a);
    EXPECT_EQ(tree.nodeAt(QPoint(5, 19)), a);
    EXPECT_EQ(tree.nodeAt(QPoint(5, 20)), b);
    EXPECT_EQ(tree.nodeAt(QPoint(5, 40)), nullptr) << "below the last row";
    EXPECT_TRUE(tree.displayRect(a1).isNull());

    tree.expand(a);
    // Now a1 takes 20 to 39 and pushes b down to 40, so the same point at y 25 hits a1 here and b
    // again after the toggle.
    EXPECT_EQ(tree.visibleCount(), 3);
    EXPECT_EQ(tree.nodeAt(QPoint(5, 25)), a1);
    EXPECT_EQ(tree.displayRect(b).top(), 40);
    EXPECT_EQ(tree.displayRect(b).height(), 20);
    EXPECT_EQ(tree.depth(a), 0);
    EXPECT_EQ(tree.depth(a1), 1);

    tree.toggle(a);
    EXPECT_FALSE(tree.isExpanded(a));
    EXPECT_EQ(tree.nodeAt(QPoint(5, 25)), b);
}

TEST_F(VirtualDrawTreeTest, PreOrderWalkVisitsCollapsedRowsInOrderAdded)
{
    VirtualNode *a = add(nullptr, "a");
    VirtualNode *b = add(nullptr, "b");
    VirtualNode *a1 = add(a, "a1");
    add(b, "b1");
    add(a1, "a1x");
    add(a, "a2");
    // a1x is added after b and b1 but belongs right behind its parent a1: depth goes before the
    // order of adding, which decides among siblings only.
    EXPECT_EQ(preOrder(), QStringLiteral("a a1 a1x a2 b b1"));

    int visits = 0;
    // The second visit returns false. A count of 2 shows that the walk ends there and does not go
    // on to the other four nodes.
    tree.walkPreOrder([&](VirtualNode *) { return ++visits < 2; });
    EXPECT_EQ(visits, 2) << "the walk stops when the visitor says so";
}

// Rows with equal keys must keep their order in both directions. Reversing the ascending result b
// d a c would give c a d b, while the expected descending order is a c b d.
TEST_F(VirtualDrawTreeTest, SortIsStableInBothDirections)
{
    struct Case
    {
        const char *name;
        std::vector<std::pair<QString, int>> rows;
        bool ascending;
        QString expected;
    };
    const std::vector<Case> cases = {
        {"all equal ascending", {{"a", 1}, {"b", 1}, {"c", 1}}, true, "a b c"},
        {"all equal descending", {{"a", 1}, {"b", 1}, {"c", 1}}, false, "a b c"},
        {"ties ascending", {{"a", 2}, {"b", 1}, {"c", 2}, {"d", 1}}, true, "b d a c"},
        {"ties descending", {{"a", 2}, {"b", 1}, {"c", 2}, {"d", 1}}, false, "a c b d"},
        {"negative keys", {{"a", -3}, {"b", 5}, {"c", 0}}, true, "a c b"},
    };
    for (const Case &c : cases) {
        // The cases share one tree, so the rows of the case before have to go first.
        tree.clear();
        for (const auto &[text, key] : c.rows)
            add(nullptr, text, key);
        // Negative means x comes before y. The difference cannot overflow with keys as small as
        // these.
        auto compare = [](const VirtualNode *x, const VirtualNode *y) {
            return x->dataAs<Tag>()->key - y->dataAs<Tag>()->key;
        };
        tree.sortChildren(nullptr, compare, c.ascending);
        EXPECT_EQ(topLevel(), c.expected) << c.name;
        // Sorting a sorted list again must change nothing; a sort that flipped its direction or
        // moved ties on each call would fail here.
        tree.sortChildren(nullptr, compare, c.ascending);
        EXPECT_EQ(topLevel(), c.expected) << c.name << ": second sort in the same direction";
    }
}

TEST_F(VirtualDrawTreeTest, DeletingAnAncestorDropsTheSelection)
{
    VirtualNode *a = add(nullptr, "a");
    VirtualNode *a1 = add(a, "a1");
    VirtualNode *b = add(nullptr, "b");
    // a1 is selected while its parent is still collapsed. Deleting the unrelated b keeps the
    // selection, but deleting a takes a1 along and must not leave a pointer to it.
    tree.setSelected(a1);
    tree.deleteNode(b);
    EXPECT_EQ(tree.selectedNode(), a1);
    tree.deleteNode(a);
    EXPECT_EQ(tree.selectedNode(), nullptr);
    EXPECT_EQ(preOrder(), QString());

    // clear() is a second way to lose the selected node, so it is checked apart from deleteNode.
    add(nullptr, "c");
    tree.setSelected(tree.topLevelNode(0));
    tree.clear();
    EXPECT_EQ(tree.selectedNode(), nullptr);
    EXPECT_EQ(tree.topLevelCount(), 0);
}

TEST_F(VirtualDrawTreeTest, PaintsEachVisibleRowWithItsRectAndSelection)
{
    VirtualNode *a = add(nullptr, "a");
    VirtualNode *b = add(nullptr, "b");
    tree.setSelected(b);
    // Fills the whole rect in a colour that depends on the selection, so one pixel per row tells
    // both where the row lies and which state was passed.
    tree.setPaintFunction([](QPainter &painter, VirtualNode *node, const QRect &rect, bool selected) {
        painter.fillRect(rect, selected ? QColor(0, 0, 255) : QColor(0, 255, 0));
        Q_UNUSED(node);
    });
    tree.show();
    const QImage shot = tree.viewport()->grab().toImage();
    // The samples lie in the middle of the first three row places, the last at y 50, so a lower
    // picture would make them meaningless.
    ASSERT_GE(shot.height(), 60);
    EXPECT_EQ(shot.pixelColor(10, 10), QColor(0, 255, 0));
    EXPECT_EQ(shot.pixelColor(10, 30), QColor(0, 0, 255));
    EXPECT_EQ(shot.pixelColor(10, 50), QColor(Qt::white)) << "no row, background";
    EXPECT_EQ(tree.displayRect(a).width(), tree.viewport()->width());
}

TEST_F(VirtualDrawTreeTest, EveryPressIsReportedAndDoubleClickTogglesAfterTheHandler)
{
    VirtualNode *a = add(nullptr, "a");
    add(a, "a1");
    tree.setToggleOnDoubleClick(true);
    tree.show();

    struct Press
    {
        Qt::MouseButton button;
        QPoint pos;
        bool second;
        bool expandedDuringHandler;
    };
    // Each entry records whether a was expanded at the moment of the report, which cannot be found
    // out afterwards.
    std::vector<Press> presses;
    QObject::connect(&tree, &VirtualDrawTree::mousePressed,
                     [&](Qt::MouseButton button, Qt::KeyboardModifiers, QPoint pos, bool second) {
                         presses.push_back({button, pos, second, tree.isExpanded(a)});
                     });

    QTest::mousePress(tree.viewport(), Qt::RightButton, {}, QPoint(7, 5));
    QTest::mouseRelease(tree.viewport(), Qt::RightButton, {}, QPoint(7, 5));
    QTest::mouseDClick(tree.viewport(), Qt::LeftButton, {}, QPoint(8, 6));

    // A simulated double click can report more than one press, so the total is left open and just
    // the first and last reports are checked.
    ASSERT_GE(presses.size(), 2u);
    EXPECT_EQ(presses.front().button, Qt::RightButton);
    EXPECT_EQ(presses.front().pos, QPoint(7, 5));
    EXPECT_FALSE(presses.front().second);
    EXPECT_TRUE(presses.back().second);
    EXPECT_FALSE(presses.back().expandedDuringHandler) << "the toggle comes after the handler";
    EXPECT_TRUE(tree.isExpanded(a));
}

TEST_F(VirtualDrawTreeTest, MouseMovesAreReportedWithoutAButton)
{
    add(nullptr, "a");
    tree.show();
    QList<QPoint> moves;
    QObject::connect(&tree, &VirtualDrawTree::mouseMoved, [&](QPoint p) { moves << p; });
    QMouseEvent move(QEvent::MouseMove, QPointF(12, 9), tree.viewport()->mapToGlobal(QPointF(12, 9)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    // Sent straight to the viewport and handled before the call returns, so exactly one move must
    // have been reported by then, in viewport coordinates.
    QApplication::sendEvent(tree.viewport(), &move);
    ASSERT_EQ(moves.size(), 1);
    EXPECT_EQ(moves.front(), QPoint(12, 9));
}

} // namespace
