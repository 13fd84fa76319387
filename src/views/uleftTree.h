#pragma once

// TleftTree: the category tree. It wraps the tree control vlefttree, paints
// its 24-pixel rows and keeps a copy of each category's record per row.

#include "records.h"
#include "virtual_draw_tree.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QPoint>
#include <QRect>

class QPainter;
class SkinArchive;

struct CategoryNodeData : VirtualNodeData
{
    Category record; // the row's own copy; expanded is set on this copy only
};

class TleftTree : public QObject
{
    Q_OBJECT
public:
    static constexpr int RowHeight = 24;

    // Reads the marker "class_1" from the archive; sets up the control's row
    // height, painting and mouse movement.
    TleftTree(VirtualDrawTree *tree, SkinArchive &zip, QObject *parent = nullptr);
    ~TleftTree() override;

    VirtualDrawTree *vlefttree;

    // Appends a row as the last child of the first row whose cid reads as
    // parentId; top level for 0 or when no row has it.
    VirtualNode *AddCategory(const Category &record, int parentId);
    VirtualNode *FindCategoryNode(int id) const;

    void CategoryMouseMove(int x, int y);
    void DrawCategoryRow(QPainter &painter, VirtualNode *node, const QRect &rect, bool selected);

    // The row's own record at a viewport point, or nullptr.
    Category *categoryAt(const QPoint &pos) const;
    static Category *category(const VirtualNode *node);
    void toggle(VirtualNode *node) { vlefttree->toggle(node); }

    VirtualNode *HoverNode() const { return m_hoverNode; }

    // A cid as a decimal integer; 0 when the text is not one.
    static int CidNumber(const QString &cid);

private:
    QPointer<VirtualDrawTree> m_treeGuard; // the control may be destroyed first
    QImage m_marker;
    VirtualNode *m_hoverNode = nullptr;
};
