/*
 * Fills and paints a tree of category rows: each appended row owns a copy of its record, and the
 * paint callback reads that copy back whenever the control draws the row. Mouse movement arrives
 * through the control's signal and changes which row counts as hovered, which the next paint turns
 * into a background colour. The control holds the rows, their order and their expansion, so
 * lookups here walk or query it and keep no index of their own.
 */
#include "uleftTree.h"

#include "list_font.h"
#include "skin_archive.h"

#include <QPainter>

TleftTree::TleftTree(VirtualDrawTree *tree, SkinArchive &zip, QObject *parent)
    : QObject(parent)
    , vlefttree(tree)
    , m_treeGuard(tree)
{
    if (!zip.readPng(QStringLiteral("class_1"), m_marker))
        m_marker = QImage(); // no marker is drawn without the picture
    vlefttree->setDefaultNodeHeight(RowHeight);
    vlefttree->setToggleOnDoubleClick(true);
    // A left press selects the row, as a tree control does; the selection
    // colour then marks the category last pressed.
    vlefttree->setSelectingButtons(Qt::LeftButton);
    vlefttree->setPaintFunction([this](QPainter &painter, VirtualNode *node, const QRect &rect, bool selected) {
        DrawCategoryRow(painter, node, rect, selected);
    });
    connect(vlefttree, &VirtualDrawTree::mouseMoved, this,
            [this](QPoint pos) { CategoryMouseMove(pos.x(), pos.y()); });
}

TleftTree::~TleftTree()
{
    // The control may outlive the view; it must not call back into it.
    if (m_treeGuard)
        m_treeGuard->setPaintFunction({});
}

int TleftTree::CidNumber(const QString &cid)
{
    // toInt() takes the whole text or nothing: "50" gives 50, while "50a", an empty text or a
    // number beyond int gives 0.
    bool ok = false;
    const int value = cid.toInt(&ok, 10);
    return ok ? value : 0;
}

Category *TleftTree::category(const VirtualNode *node)
{
    if (!node)
        return nullptr;
    auto *data = node->dataAs<CategoryNodeData>();
    return data ? &data->record : nullptr;
}

VirtualNode *TleftTree::FindCategoryNode(int id) const
{
    VirtualNode *found = nullptr;
    // Rows under collapsed parents are searched too. A cid that is not a number reads as 0, so
    // looking for 0 would find such a row; AddCategory() therefore never looks 0 up.
    vlefttree->walkPreOrder([&](VirtualNode *node) {
        const Category *record = category(node);
        if (record && CidNumber(record->cid) == id) {
            found = node;
            return false;
        }
        return true;
    });
    return found;
}

VirtualNode *TleftTree::AddCategory(const Category &record, int parentId)
{
    VirtualNode *parent = parentId == 0 ? nullptr : FindCategoryNode(parentId);
    auto data = std::make_unique<CategoryNodeData>();
    data->record = record;
    // A new row starts collapsed in the control, so an expanded flag copied from the source record
    // would contradict it.
    data->record.expanded = false;
    return vlefttree->appendChild(parent, std::move(data));
}

Category *TleftTree::categoryAt(const QPoint &pos) const
{
    return category(vlefttree->nodeAt(pos));
}

void TleftTree::CategoryMouseMove(int x, int y)
{
    VirtualNode *node = vlefttree->nodeAt(QPoint(x, y));
    if (node == m_hoverNode)
        return;
    // Repaints are only scheduled, so both rows are drawn after m_hoverNode has changed: the new
    // one gains the colour and the old one loses it.
    if (node)
        vlefttree->repaintNode(node);
    if (m_hoverNode)
        vlefttree->repaintNode(m_hoverNode);
    m_hoverNode = node;
}

void TleftTree::DrawCategoryRow(QPainter &painter, VirtualNode *node, const QRect &rect, bool selected)
{
    // Both fills are opaque and the selection comes second, so a row that is hovered and selected
    // shows the selection colour.
    if (node == m_hoverNode)
        painter.fillRect(rect, QColor(254, 240, 183));
    if (selected)
        painter.fillRect(rect, QColor(187, 228, 255));
    const Category *record = category(node);
    if (!record)
        return;
    const int depth = vlefttree->depth(node);
    if (record->is_parent == QLatin1String("true") && !m_marker.isNull()) {
        // At depth 2 the marker starts at 20 and the text at 2 * 10 + 12 = 32; only the top level
        // needs the fixed 3, as 0 * 10 would touch the edge.
        const int markerX = depth == 0 ? 3 : depth * 10;
        painter.drawImage(rect.topLeft() + QPoint(markerX, 7), m_marker);
    }
    painter.setFont(ListFont(ListTextPixels));
    painter.setPen(Qt::black);
    const QPoint textAt = rect.topLeft() + QPoint(depth * 10 + 12, 5);
    // QRect::right() is left + width - 1, hence the + 1: a row 200 wide with text at 22 leaves 199
    // - 22 + 1 = 178. A row narrower than the indent still gets a width of 1.
    painter.drawText(QRect(textAt, QSize(qMax(1, rect.right() - textAt.x() + 1), rect.height())),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, record->name);
}
