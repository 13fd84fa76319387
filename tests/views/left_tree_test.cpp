#include "list_font.h"
#include "uleftTree.h"
#include "ucommon.h"
#include "view_fixture.h"

#include <QPainter>
#include <gtest/gtest.h>

using namespace viewtest;

namespace {

TShopClass Category(const QString &cid, const QString &name, const QString &isParent = QStringLiteral("false"))
{
    TShopClass c;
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
    QImage paint(VirtualNode *node, bool selected = false)
    {
        QImage image = WhiteImage(Width, TleftTree::RowHeight);
        QPainter painter(&image);
        left->DrawCategoryRow(painter, node, QRect(0, 0, Width, TleftTree::RowHeight), selected);
        return image;
    }
    QString childNames(VirtualNode *parent)
    {
        QStringList names;
        const int n = parent ? parent->childCount() : tree.topLevelCount();
        for (int i = 0; i < n; ++i)
            names << TleftTree::category(parent ? parent->child(i) : tree.topLevelNode(i))->name;
        return names.join(QLatin1Char(' '));
    }

    static constexpr int Width = 202;
    AppFolder app;
    VirtualDrawTree tree;
    std::unique_ptr<TleftTree> left;
};

TEST_F(CategoryTree, MarkerAndNamePositionsByDepth)
{
    VirtualNode *top = left->AddCategory(Category("16", "女装", "true"), 0);
    VirtualNode *sub = left->AddCategory(Category("50010850", "连衣裙", "true"), 16);
    VirtualNode *leaf = left->AddCategory(Category("50000671", "T恤"), 50010850);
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
    for (const Case &c : {Case{top, 3, 12, "女装"}, Case{sub, 10, 22, "连衣裙"}, Case{leaf, -1, 32, "T恤"}}) {
        const QImage image = paint(c.node);
        QImage expected = WhiteImage(Width, TleftTree::RowHeight);
        if (c.markerX >= 0) {
            QPainter p(&expected);
            p.fillRect(QRect(c.markerX, 7, MarkerSize, MarkerSize), MarkerColour);
        }
        DrawReferenceText(expected, QPoint(c.textX, 5), font, Qt::black, QString::fromUtf8(c.name));
        QString why;
        EXPECT_TRUE(SameRegion(image, expected, QRect(0, 0, Width, TleftTree::RowHeight), &why))
            << c.name << ": " << why.toStdString();
    }
}

TEST_F(CategoryTree, MarkerOnlyForExactTrue)
{
    for (const char *isParent : {"false", "True", "TRUE", "", "true "}) {
        VirtualNode *node = left->AddCategory(Category("1", "x", QString::fromLatin1(isParent)), 0);
        EXPECT_TRUE(RegionLacks(paint(node), QRect(0, 0, Width, TleftTree::RowHeight), MarkerColour))
            << '"' << isParent << '"';
    }
    VirtualNode *node = left->AddCategory(Category("2", "y", "true"), 0);
    QString why;
    EXPECT_TRUE(RegionIs(paint(node), QRect(3, 7, MarkerSize, MarkerSize), MarkerColour, &why)) << why.toStdString();
}

TEST_F(CategoryTree, HoverAndSelectionColours)
{
    tree.show();
    VirtualNode *a = left->AddCategory(Category("1", "a"), 0);
    VirtualNode *b = left->AddCategory(Category("2", "b"), 0);
    const QColor hover(254, 240, 183), selection(187, 228, 255);
    const QPoint blank(150, 20);

    EXPECT_EQ(paint(a).pixelColor(blank), QColor(Qt::white));
    left->CategoryMouseMove(50, 5);
    ASSERT_EQ(left->HoverNode(), a);
    EXPECT_EQ(paint(a).pixelColor(blank), hover);
    EXPECT_EQ(paint(a).pixelColor(0, 0), hover);
    EXPECT_EQ(paint(b).pixelColor(blank), QColor(Qt::white));
    EXPECT_EQ(paint(b, true).pixelColor(blank), selection);
    EXPECT_EQ(paint(a, true).pixelColor(blank), selection) << "selection wins over hover";

    left->CategoryMouseMove(50, 30);
    EXPECT_EQ(left->HoverNode(), b);
    left->CategoryMouseMove(50, 200); // below the last row
    EXPECT_EQ(left->HoverNode(), nullptr);
    EXPECT_EQ(paint(b).pixelColor(blank), QColor(Qt::white));

    // the real widget shows the same
    tree.setSelected(b);
    left->CategoryMouseMove(50, 5);
    const QImage shot = tree.viewport()->grab().toImage();
    EXPECT_EQ(shot.pixelColor(blank), hover);
    EXPECT_EQ(shot.pixelColor(blank + QPoint(0, 24)), selection);
}

TEST_F(CategoryTree, ParentsAreFoundInPreOrderAlsoWhenCollapsed)
{
    left->AddCategory(Category("10", "A"), 0);
    VirtualNode *a1 = left->AddCategory(Category("11", "A1"), 10);
    left->AddCategory(Category("20", "B"), 0);
    left->AddCategory(Category("11", "B-dup"), 20); // same cid later in pre-order
    left->AddCategory(Category("12", "A1a"), 11);   // goes under the first "11", which is collapsed
    EXPECT_EQ(childNames(a1), "A1a");
    EXPECT_EQ(left->FindCategoryNode(11), a1);

    left->AddCategory(Category("30", "orphan"), 999); // no such row: top level
    left->AddCategory(Category("abc", "named"), 0);
    left->AddCategory(Category("31", "under nothing"), 0);
    EXPECT_EQ(childNames(nullptr), "A B orphan named under nothing");
    EXPECT_EQ(left->FindCategoryNode(999), nullptr);
    EXPECT_EQ(TleftTree::CidNumber("abc"), 0);
    EXPECT_EQ(TleftTree::CidNumber("50010850"), 50010850);
    EXPECT_EQ(TleftTree::CidNumber("99999999999"), 0) << "out of range is not a number";
}

TEST_F(CategoryTree, RowsKeepTheirOwnCopyOfTheRecord)
{
    TShopClass record = Category("16", "女装", "true");
    app.common().ClassList.append(record);
    record.expanded = true;
    left->AddCategory(record, 0);
    tree.show();
    TShopClass *own = left->categoryAt(QPoint(20, 10));
    ASSERT_NE(own, nullptr);
    EXPECT_FALSE(own->expanded) << "a row starts not expanded";
    own->expanded = true;
    EXPECT_TRUE(left->categoryAt(QPoint(20, 10))->expanded);
    EXPECT_FALSE(app.common().ClassList.front().expanded);
    EXPECT_EQ(left->categoryAt(QPoint(20, 40)), nullptr);
}

TEST_F(CategoryTree, ToggleShowsAndHidesChildren)
{
    tree.show();
    VirtualNode *a = left->AddCategory(Category("1", "a", "true"), 0);
    left->AddCategory(Category("2", "a1"), 1);
    left->AddCategory(Category("3", "b"), 0);
    EXPECT_EQ(left->categoryAt(QPoint(20, 30))->name, "b");
    left->toggle(a);
    EXPECT_EQ(left->categoryAt(QPoint(20, 30))->name, "a1");
    EXPECT_EQ(tree.depth(tree.nodeAt(QPoint(20, 30))), 1);
    EXPECT_TRUE(tree.toggleOnDoubleClick());
}

} // namespace
