#include "common/app_services.h"
#include "view_fixture.h"
#include "views/category_row_delegate.h"
#include "views/category_tree_model.h"
#include "views/category_tree_view.h"
#include "views/list_font.h"

#include <QApplication>
#include <algorithm>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace mirelo {

using namespace viewtest;

namespace {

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
        left = std::make_unique<CategoryTreeView>(app.skin());
        left->resize(202, 300);
    }
    // One row painted by the tree's delegate into an image of the row's size.
    QImage paint(const QModelIndex &row, bool selected = false)
    {
        QImage image = whiteImage(Width, RowHeight);
        QPainter painter(&image);
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, Width, RowHeight);
        option.state = selected ? QStyle::State_Selected : QStyle::State_None;
        left->itemDelegate()->paint(&painter, option, row);
        return image;
    }
    QString childNames(const QModelIndex &parent)
    {
        QStringList names;
        const QAbstractItemModel *model = left->model();
        for (int i = 0; i < model->rowCount(parent); ++i)
            names << left->category(model->index(i, 0, parent))->name;
        return names.join(QLatin1Char(' '));
    }

    static constexpr int Width = 202;
    static constexpr int RowHeight = CategoryRowDelegate::RowHeight;
    const QColor Hover{254, 240, 183};
    const QColor Selection{187, 228, 255};
    AppFolder app;
    std::unique_ptr<CategoryTreeView> left;
};

TEST_F(CategoryTree, MarkerAndNamePositionsByDepth)
{
    const QModelIndex top = left->addCategory(makeCategory("16", "女装", "true"), 0);
    const QModelIndex sub = left->addCategory(makeCategory("50010850", "连衣裙", "true"), 16);
    const QModelIndex leaf = left->addCategory(makeCategory("50000671", "T恤"), 50010850);
    ASSERT_EQ(sub.parent(), top);
    ASSERT_EQ(leaf.parent(), sub);

    struct Case
    {
        QModelIndex node;
        int markerX; // -1: none
        int textX;
        const char *name;
    };
    const QFont font = listFont(ListTextPixels);
    for (const Case &c : {Case{top, 3, 12, "女装"}, Case{sub, 10, 22, "连衣裙"}, Case{leaf, -1, 32, "T恤"}}) {
        const QImage image = paint(c.node);
        QImage expected = whiteImage(Width, RowHeight);
        if (c.markerX >= 0) {
            QPainter p(&expected);
            p.fillRect(QRect(c.markerX, 7, MarkerSize, MarkerSize), MarkerColour);
        }
        drawReferenceText(expected, QPoint(c.textX, 5), font, Qt::black, QString::fromUtf8(c.name));
        QString why;
        EXPECT_TRUE(sameRegion(image, expected, QRect(0, 0, Width, RowHeight), &why))
            << c.name << ": " << why.toStdString();
    }
}

TEST_F(CategoryTree, MarkerOnlyForExactTrue)
{
    for (const char *isParent : {"false", "True", "TRUE", "", "true "}) {
        const QModelIndex node = left->addCategory(makeCategory("1", "x", QString::fromLatin1(isParent)), 0);
        EXPECT_TRUE(regionLacks(paint(node), QRect(0, 0, Width, RowHeight), MarkerColour))
            << '"' << isParent << '"';
    }
    const QModelIndex node = left->addCategory(makeCategory("2", "y", "true"), 0);
    QString why;
    EXPECT_TRUE(regionIs(paint(node), QRect(3, 7, MarkerSize, MarkerSize), MarkerColour, &why)) << why.toStdString();
}

// The row colours the user sees, driven by real mouse input on the viewport.
TEST_F(CategoryTree, HoverFollowsTheMouseAndLeavesOverEmptyArea)
{
    left->show();
    left->addCategory(makeCategory("1", "a"), 0);
    left->addCategory(makeCategory("2", "b"), 0);
    QWidget *view = left->viewport();
    const QPoint rowA(150, 20), rowB(150, 24 + 20); // blank parts of the two rows

    EXPECT_EQ(grabWidget(view).pixelColor(rowA), QColor(Qt::white));
    moveMouse(view, QPoint(50, 5));
    QImage shot = grabWidget(view);
    EXPECT_EQ(shot.pixelColor(rowA), Hover);
    EXPECT_EQ(shot.pixelColor(0, 0), Hover) << "the whole row";
    EXPECT_EQ(shot.pixelColor(rowB), QColor(Qt::white));

    moveMouse(view, QPoint(50, 30));
    shot = grabWidget(view);
    EXPECT_EQ(shot.pixelColor(rowA), QColor(Qt::white));
    EXPECT_EQ(shot.pixelColor(rowB), Hover);

    moveMouse(view, QPoint(50, 200)); // below the last row
    shot = grabWidget(view);
    EXPECT_EQ(shot.pixelColor(rowA), QColor(Qt::white));
    EXPECT_EQ(shot.pixelColor(rowB), QColor(Qt::white));
}

TEST_F(CategoryTree, APressedRowShowsTheSelectionColourAlsoUnderTheMouse)
{
    left->show();
    left->addCategory(makeCategory("1", "a", "true"), 0);
    left->addCategory(makeCategory("2", "b"), 0);
    QWidget *view = left->viewport();
    const QPoint rowA(150, 20), rowB(150, 24 + 20);

    // The user moves onto row b and presses it: hover and selected, the selection wins.
    moveMouse(view, QPoint(60, 24 + 10));
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(60, 24 + 10));
    QImage shot = grabWidget(view);
    EXPECT_EQ(shot.pixelColor(rowB), Selection);
    EXPECT_EQ(shot.pixelColor(0, 24), Selection) << "the whole row";
    EXPECT_EQ(shot.pixelColor(rowA), QColor(Qt::white));

    // Away from it: the selection stays, row a takes the hover colour.
    moveMouse(view, QPoint(60, 10));
    shot = grabWidget(view);
    EXPECT_EQ(shot.pixelColor(rowB), Selection);
    EXPECT_EQ(shot.pixelColor(rowA), Hover);

    // Pressing row a moves the selection there.
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(60, 10));
    shot = grabWidget(view);
    EXPECT_EQ(shot.pixelColor(rowA), Selection);
    EXPECT_EQ(shot.pixelColor(rowB), QColor(Qt::white));

    // A press below the rows keeps it, and so do the other buttons.
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(60, 200));
    EXPECT_EQ(grabWidget(view).pixelColor(rowA), Selection);
    for (Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton}) {
        QTest::mouseClick(view, button, {}, QPoint(60, 24 + 10));
        shot = grabWidget(view);
        EXPECT_EQ(shot.pixelColor(rowA), Selection) << button;
        EXPECT_EQ(shot.pixelColor(rowB), QColor(Qt::white)) << button;
    }
}

TEST_F(CategoryTree, ThePressedRowIsSelectedBeforeThePressIsHandled)
{
    // A press collapses an expanded parent. Scrolled to the end, the list
    // then shrinks and scrolls back, so that another row comes under the
    // mouse; the row the user pressed is the one selected all the same.
    left->resize(202, 24 * 3);
    left->show();
    for (int i = 0; i < 5; ++i)
        left->addCategory(makeCategory(QString::number(10 + i), QStringLiteral("r%1").arg(i)), 0);
    const QModelIndex a = left->addCategory(makeCategory("1", "a", "true"), 0);
    left->addCategory(makeCategory("2", "a0"), 1);
    left->toggle(a);
    QApplication::processEvents(); // the view lays out its rows
    QScrollBar *bar = left->verticalScrollBar();
    bar->setValue(bar->maximum()); // r4, a, a0 in view
    ASSERT_EQ(left->categoryAt(QPoint(60, 30))->name, "a");

    QWidget *view = left->viewport();
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(60, 30));
    ASSERT_EQ(left->categoryAt(QPoint(60, 60))->name, "a") << "collapsed and scrolled back by one row";
    const QImage shot = grabWidget(view);
    EXPECT_EQ(shot.pixelColor(150, 48 + 20), Selection);
    EXPECT_EQ(shot.pixelColor(150, 24 + 20), QColor(Qt::white)) << "r4, now under the mouse";
}

TEST_F(CategoryTree, ParentsAreFoundInPreOrderAlsoWhenCollapsed)
{
    left->addCategory(makeCategory("10", "A"), 0);
    const QModelIndex a1 = left->addCategory(makeCategory("11", "A1"), 10);
    left->addCategory(makeCategory("20", "B"), 0);
    left->addCategory(makeCategory("11", "B-dup"), 20); // same cid later in pre-order
    left->addCategory(makeCategory("12", "A1a"), 11);   // goes under the first "11", which is collapsed
    EXPECT_EQ(childNames(a1), "A1a");
    EXPECT_EQ(left->findCategory(11), a1);

    left->addCategory(makeCategory("30", "orphan"), 999); // no such row: top level
    left->addCategory(makeCategory("abc", "named"), 0);
    left->addCategory(makeCategory("31", "under nothing"), 0);
    EXPECT_EQ(childNames(QModelIndex()), "A B orphan named under nothing");
    EXPECT_FALSE(left->findCategory(999).isValid());
    EXPECT_EQ(CategoryTreeModel::cidNumber("abc"), 0);
    EXPECT_EQ(CategoryTreeModel::cidNumber("50010850"), 50010850);
    EXPECT_EQ(CategoryTreeModel::cidNumber("99999999999"), 0) << "out of range is not a number";
}

TEST_F(CategoryTree, RowsKeepTheirOwnCopyOfTheRecord)
{
    Category record = makeCategory("16", "女装", "true");
    app.services().pages().appendCategory(record);
    left->addCategory(record, 0);
    left->show();
    Category *own = left->categoryAt(QPoint(20, 10));
    ASSERT_NE(own, nullptr);
    own->name = QStringLiteral("changed");
    EXPECT_EQ(left->categoryAt(QPoint(20, 10))->name, QStringLiteral("changed"));
    EXPECT_EQ(app.services().pages().categories().front().name, QStringLiteral("女装"));
    EXPECT_EQ(left->categoryAt(QPoint(20, 40)), nullptr);
}

TEST_F(CategoryTree, ToggleShowsAndHidesChildren)
{
    left->show();
    const QModelIndex a = left->addCategory(makeCategory("1", "a", "true"), 0);
    left->addCategory(makeCategory("2", "a1"), 1);
    left->addCategory(makeCategory("3", "b"), 0);
    EXPECT_EQ(left->categoryAt(QPoint(20, 30))->name, "b");
    left->toggle(a);
    EXPECT_EQ(left->categoryAt(QPoint(20, 30))->name, "a1");
    EXPECT_EQ(CategoryTreeModel::depth(left->indexAt(QPoint(20, 30))), 1);
    // A double-click as the window system sends it: the first press closes
    // the open row; the second one toggles it and, after asking for its page,
    // toggles it back, so that it stays closed.
    QWidget *view = left->viewport();
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(20, 10));
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(20, 10));
    QTest::mouseDClick(view, Qt::LeftButton, {}, QPoint(20, 10));
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_FALSE(left->isExpanded(a));
    EXPECT_EQ(left->categoryAt(QPoint(20, 30))->name, "b");
}

TEST_F(CategoryTree, APressAsksForTheChildrenFirstAndADoubleClickOpensTheCategory)
{
    const QModelIndex a = left->addCategory(makeCategory("1", "a", "true"), 0);
    left->addCategory(makeCategory("2", "a1"), 1);
    left->show();

    struct Request
    {
        QString what;
        QString cid;
        bool expanded; // the row, while the request is handled
    };
    std::vector<Request> requests;
    QObject::connect(left->categoryModel(), &CategoryTreeModel::childrenWanted, left.get(),
                     [&](const QString &cid) { requests.push_back({QStringLiteral("children"), cid, left->isExpanded(a)}); });
    QObject::connect(left.get(), &CategoryTreeView::categoryOpenRequested, left.get(), [&](const QModelIndex &index) {
        requests.push_back({QStringLiteral("open"), left->category(index)->cid, left->isExpanded(a)});
    });

    // Any button: the children are asked for before the row opens.
    QTest::mouseClick(left->viewport(), Qt::RightButton, {}, QPoint(7, 5));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].what, QStringLiteral("children"));
    EXPECT_EQ(requests[0].cid, QStringLiteral("1"));
    EXPECT_FALSE(requests[0].expanded);
    EXPECT_TRUE(left->isExpanded(a));

    // The children were asked for once; only the second press opens the category.
    requests.clear();
    QTest::mouseDClick(left->viewport(), Qt::LeftButton, {}, QPoint(8, 6));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].what, QStringLiteral("open"));
    EXPECT_EQ(requests[0].cid, QStringLiteral("1"));

    // A query that got no answer is asked again by the next press.
    requests.clear();
    left->categoryModel()->childrenNotReceived(QStringLiteral("1"));
    QTest::mouseClick(left->viewport(), Qt::LeftButton, {}, QPoint(7, 5));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].what, QStringLiteral("children"));

    // Return on the current row opens it too.
    requests.clear();
    left->setFocus();
    QTest::keyClick(left.get(), Qt::Key_Return);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].what, QStringLiteral("open"));
}

} // namespace

} // namespace mirelo
