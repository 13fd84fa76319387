/*
 * Keeps the rows in a tree under a hidden root and shows them as a column of equal strips, so a
 * row's place is its index among the visible rows times the row height, less the scroll offset.
 * Hit testing, painting and repaint requests rebuild that visible list through one walk. Adding,
 * removing, expanding or collapsing rows first adjusts or invalidates the cached count, then
 * resets the scroll range computed from it, then schedules a repaint. Mouse events go out as
 * signals, with optional selection before them and optional toggling after a double-click.
 */
#include "virtual_draw_tree.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <algorithm>

VirtualDrawTree::VirtualDrawTree(QWidget *parent)
    : QAbstractScrollArea(parent)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Without tracking, Qt reports movement only while a button is held, and views could not
    // follow the hovered row.
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(true);
    QPalette pal = viewport()->palette();
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::Window, Qt::white);
    viewport()->setPalette(pal);
    viewport()->setBackgroundRole(QPalette::Base);
    // The root is never drawn, but appendChild() counts a new top-level row as visible only if its
    // owner is expanded.
    m_root.m_expanded = true;
}

VirtualDrawTree::~VirtualDrawTree() = default;

void VirtualDrawTree::setDefaultNodeHeight(int height)
{
    // At least 1, because nodeAt() and paintEvent() divide by the row height.
    m_rowHeight = std::max(1, height);
    updateScrollBars();
    viewport()->update();
}

VirtualNode *VirtualDrawTree::appendChild(VirtualNode *parent, std::unique_ptr<VirtualNodeData> rowData)
{
    VirtualNode *owner = parent ? parent : &m_root;
    auto node = std::make_unique<VirtualNode>();
    node->m_parent = owner;
    node->m_data = std::move(rowData);
    VirtualNode *raw = node.get();
    owner->m_children.push_back(std::move(node));
    // A count of -1 is left alone: updateScrollBars() below counts afresh, with the new row
    // already in place.
    if (m_visibleCount >= 0 && owner->m_expanded && isShown(owner))
        ++m_visibleCount; // the new row shows; rows of a collapsed parent do not change the count
    updateScrollBars();
    viewport()->update();
    return raw;
}

void VirtualDrawTree::visibleRows(std::vector<VirtualNode *> &rows) const
{
    walk(
        [&rows](VirtualNode *node) {
            rows.push_back(node);
            return true;
        },
        true);
}

void VirtualDrawTree::walk(const VisitFunction &visit, bool expandedOnly) const
{
    // Iterative pre-order: a row, then its sub-rows, then its next sibling.
    std::vector<std::pair<const VirtualNode *, size_t>> stack;
    stack.emplace_back(&m_root, 0);
    while (!stack.empty()) {
        auto &[node, next] = stack.back();
        if (next >= node->m_children.size()) {
            stack.pop_back();
            continue;
        }
        // node and next refer into the top stack entry, so next is advanced before emplace_back()
        // below, which may move the entries and leave both references dangling.
        VirtualNode *child = node->m_children[next++].get();
        // A false result ends the whole walk, not just this branch.
        if (!visit(child))
            return;
        if (!child->m_children.empty() && (child->m_expanded || !expandedOnly))
            stack.emplace_back(child, 0);
    }
}

int VirtualDrawTree::visibleCount() const
{
    if (m_visibleCount < 0) {
        std::vector<VirtualNode *> rows;
        visibleRows(rows);
        m_visibleCount = int(rows.size());
    }
    return m_visibleCount;
}

bool VirtualDrawTree::isShown(const VirtualNode *node) const
{
    // Only the ancestors decide; the row's own expansion does not matter. The root has no parent,
    // so it passes, which appendChild() relies on for top-level rows.
    for (const VirtualNode *p = node->m_parent; p && p != &m_root; p = p->m_parent) {
        if (!p->m_expanded)
            return false;
    }
    return true;
}

int VirtualDrawTree::visibleIndex(const VirtualNode *node) const
{
    if (!node)
        return -1;
    for (const VirtualNode *p = node->m_parent; p && p != &m_root; p = p->m_parent) {
        if (!p->m_expanded)
            return -1;
    }
    std::vector<VirtualNode *> rows;
    visibleRows(rows);
    auto it = std::find(rows.begin(), rows.end(), node);
    return it == rows.end() ? -1 : int(it - rows.begin());
}

VirtualNode *VirtualDrawTree::nodeAt(const QPoint &viewportPos) const
{
    // A negative y is refused before the division, which rounds toward zero: in an unscrolled list
    // of 24-pixel rows, y = -5 would otherwise hit row 0.
    if (viewportPos.y() < 0 || viewportPos.x() < 0 || viewportPos.x() >= viewport()->width())
        return nullptr;
    // With 24-pixel rows scrolled by 30, a point at y = 20 lies in row (20 + 30) / 24 = 2.
    const int index = (viewportPos.y() + verticalScrollBar()->value()) / m_rowHeight;
    std::vector<VirtualNode *> rows;
    visibleRows(rows);
    if (index < 0 || index >= int(rows.size()))
        return nullptr;
    return rows[size_t(index)];
}

QRect VirtualDrawTree::displayRect(const VirtualNode *node) const
{
    const int index = visibleIndex(node);
    if (index < 0)
        return {};
    return QRect(0, index * m_rowHeight - verticalScrollBar()->value(), viewport()->width(), m_rowHeight);
}

void VirtualDrawTree::repaintNode(const VirtualNode *node)
{
    const QRect r = displayRect(node);
    if (!r.isNull())
        viewport()->update(r);
}

bool VirtualDrawTree::isAncestorOrSelf(const VirtualNode *ancestor, const VirtualNode *node) const
{
    for (const VirtualNode *p = node; p; p = p->m_parent) {
        if (p == ancestor)
            return true;
    }
    return false;
}

void VirtualDrawTree::deleteNode(VirtualNode *node)
{
    if (!node || node == &m_root || !node->m_parent)
        return;
    // Done while the parent links still exist: the selection may sit on a sub-row, which is
    // destroyed together with this row.
    if (m_selected && isAncestorOrSelf(node, m_selected))
        m_selected = nullptr;
    auto &siblings = node->m_parent->m_children;
    auto it = std::find_if(siblings.begin(), siblings.end(),
                           [node](const std::unique_ptr<VirtualNode> &n) { return n.get() == node; });
    // Erasing the owning pointer destroys the row, its data and its sub-rows, so node must not be
    // used after this.
    if (it != siblings.end())
        siblings.erase(it);
    m_visibleCount = -1;
    updateScrollBars();
    viewport()->update();
}

void VirtualDrawTree::clear()
{
    m_selected = nullptr;
    m_root.m_children.clear();
    m_visibleCount = -1;
    verticalScrollBar()->setValue(0);
    updateScrollBars();
    viewport()->update();
}

void VirtualDrawTree::sortChildren(VirtualNode *parent, const CompareFunction &compare, bool ascending)
{
    VirtualNode *owner = parent ? parent : &m_root;
    // Sorting moves only the owning pointers. Rows keep their addresses, so m_selected still marks
    // the same row, and the visible count and scroll range stay right.
    auto &children = owner->m_children;
    // Descending is not the reverse of ascending: that would swap equal rows.
    if (ascending) {
        std::stable_sort(children.begin(), children.end(),
                         [&](const std::unique_ptr<VirtualNode> &a, const std::unique_ptr<VirtualNode> &b) {
                             return compare(a.get(), b.get()) < 0;
                         });
    } else {
        std::stable_sort(children.begin(), children.end(),
                         [&](const std::unique_ptr<VirtualNode> &a, const std::unique_ptr<VirtualNode> &b) {
                             return compare(a.get(), b.get()) > 0;
                         });
    }
    viewport()->update();
}

void VirtualDrawTree::expand(VirtualNode *node)
{
    if (!node || node->m_expanded)
        return;
    node->m_expanded = true;
    m_visibleCount = -1;
    updateScrollBars();
    viewport()->update();
}

void VirtualDrawTree::collapse(VirtualNode *node)
{
    if (!node || !node->m_expanded)
        return;
    node->m_expanded = false;
    m_visibleCount = -1;
    updateScrollBars();
    viewport()->update();
}

void VirtualDrawTree::toggle(VirtualNode *node)
{
    if (!node)
        return;
    if (node->m_expanded)
        collapse(node);
    else
        expand(node);
}

int VirtualDrawTree::depth(const VirtualNode *node) const
{
    // Starts at -1 so that the row itself brings it to 0; a child of a top-level row gives 1. For
    // nullptr the loop does not run and max() turns -1 into 0.
    int d = -1;
    for (const VirtualNode *p = node; p && p != &m_root; p = p->m_parent)
        ++d;
    return std::max(0, d);
}

void VirtualDrawTree::walkPreOrder(const VisitFunction &visit) const
{
    walk(visit, false);
}

void VirtualDrawTree::setSelected(VirtualNode *node)
{
    if (node == m_selected)
        return;
    VirtualNode *old = m_selected;
    m_selected = node;
    if (old)
        repaintNode(old);
    if (node)
        repaintNode(node);
}

void VirtualDrawTree::updateScrollBars()
{
    const int total = visibleCount() * m_rowHeight;
    const int page = viewport()->height();
    verticalScrollBar()->setPageStep(std::max(1, page));
    verticalScrollBar()->setSingleStep(m_rowHeight);
    // The largest offset puts the last row at the bottom edge: 10 rows of 24 pixels in a 100-pixel
    // viewport scroll up to 240 - 100 = 140. A list that fits gets the range 0 to 0.
    verticalScrollBar()->setRange(0, std::max(0, total - page));
}

void VirtualDrawTree::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    std::vector<VirtualNode *> rows;
    visibleRows(rows);
    const int offset = verticalScrollBar()->value();
    const QRect area = event->rect();
    const int width = viewport()->width();
    // Begins with the row cut by the top of the exposed area: at offset 30 and area top 50,
    // 24-pixel rows start with (50 + 30) / 24 = 3.
    const int first = std::max(0, (area.top() + offset) / m_rowHeight);
    for (int i = first; i < int(rows.size()); ++i) {
        const QRect rowRect(0, i * m_rowHeight - offset, width, m_rowHeight);
        if (rowRect.top() > area.bottom())
            break;
        // Saving and restoring keeps one row's font, pen and clip out of the next, and the clip
        // stops long text from running into its neighbours.
        painter.save();
        painter.setClipRect(rowRect);
        drawNode(painter, rows[size_t(i)], rowRect, rows[size_t(i)] == m_selected);
        painter.restore();
    }
}

void VirtualDrawTree::drawNode(QPainter &painter, VirtualNode *node, const QRect &rect, bool selected)
{
    if (m_paint)
        m_paint(painter, node, rect, selected);
}

void VirtualDrawTree::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The scroll range depends on the viewport's height, so it goes stale with each resize.
    updateScrollBars();
}

void VirtualDrawTree::selectPressedRow(Qt::MouseButton button, const QPoint &pos)
{
    // Selected before the press is handed on: the handlers may expand or
    // collapse rows, after which another row can lie under the mouse.
    if (m_selectingButtons.testFlag(button)) {
        if (VirtualNode *node = nodeAt(pos))
            setSelected(node);
    }
}

void VirtualDrawTree::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    selectPressedRow(event->button(), pos);
    emit mousePressed(event->button(), event->modifiers(), pos, false);
}

// Qt delivers the second press of a double-click here and not to mousePressEvent(), so selection
// and signal are repeated for it.
void VirtualDrawTree::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    selectPressedRow(event->button(), pos);
    emit mousePressed(event->button(), event->modifiers(), pos, true);
    if (m_toggleOnDoubleClick) {
        // The handler may have changed the rows; look the row up afresh.
        if (VirtualNode *node = nodeAt(pos))
            toggle(node);
    }
}

void VirtualDrawTree::mouseMoveEvent(QMouseEvent *event)
{
    emit mouseMoved(event->position().toPoint());
}
