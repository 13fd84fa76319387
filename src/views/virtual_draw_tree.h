#pragma once

// VirtualDrawTree: an owner-drawn tree of fixed-height rows on a scroll area.
// It serves both as the flat item list and as the category tree. Rows carry a
// payload owned by the row; what a row looks like is decided entirely by the
// paint callback of the view class that owns the payload type.

#include <QAbstractScrollArea>
#include <QPoint>
#include <QRect>
#include <functional>
#include <memory>
#include <vector>

class QPainter;

// Base of the per-row payloads; a view class derives its own row data from it.
struct VirtualNodeData
{
    virtual ~VirtualNodeData() = default;
};

// One row. Owned by the tree; a pointer stays valid until the row is deleted
// (deleteNode, clear, or deletion of an ancestor).
class VirtualNode
{
public:
    VirtualNode *parent() const { return m_parent; }
    int childCount() const { return int(m_children.size()); }
    VirtualNode *child(int index) const { return m_children[size_t(index)].get(); }
    bool isExpanded() const { return m_expanded; }

    VirtualNodeData *data() const { return m_data.get(); }
    template<typename T>
    T *dataAs() const { return dynamic_cast<T *>(m_data.get()); }

private:
    friend class VirtualDrawTree;
    VirtualNode *m_parent = nullptr;
    std::vector<std::unique_ptr<VirtualNode>> m_children;
    std::unique_ptr<VirtualNodeData> m_data;
    bool m_expanded = false;
};

class VirtualDrawTree : public QAbstractScrollArea
{
    Q_OBJECT
public:
    // painter is set up for the viewport; rect is the row's rectangle in
    // viewport coordinates (full viewport width, the row's height).
    using PaintFunction = std::function<void(QPainter &painter, VirtualNode *node, const QRect &rect, bool selected)>;
    // Negative when a comes before b in ascending order.
    using CompareFunction = std::function<int(const VirtualNode *a, const VirtualNode *b)>;
    // Return false to stop the walk.
    using VisitFunction = std::function<bool(VirtualNode *node)>;

    explicit VirtualDrawTree(QWidget *parent = nullptr);
    ~VirtualDrawTree() override;

    void setDefaultNodeHeight(int height);
    int defaultNodeHeight() const { return m_rowHeight; }

    void setPaintFunction(PaintFunction paint) { m_paint = std::move(paint); }

    // Appends a row as the last child of parent (nullptr: top level).
    VirtualNode *appendChild(VirtualNode *parent, std::unique_ptr<VirtualNodeData> rowData = {});

    // Top-level rows.
    int topLevelCount() const { return m_root.childCount(); }
    VirtualNode *topLevelNode(int index) const { return m_root.child(index); }
    // Rows currently visible (not under a collapsed parent).
    int visibleCount() const;

    // The visible row under a point of the viewport, or nullptr.
    VirtualNode *nodeAt(const QPoint &viewportPos) const;
    // The row's rectangle in viewport coordinates; a null rect when the row is
    // hidden under a collapsed parent.
    QRect displayRect(const VirtualNode *node) const;
    // Schedules a repaint of the row's rectangle.
    void repaintNode(const VirtualNode *node);

    // Removes the row with all its sub-rows. Selection and any reference the
    // tree holds to them are dropped.
    void deleteNode(VirtualNode *node);
    void clear();

    // Reorders parent's children (nullptr: top level). Stable in both
    // directions: rows that compare equal keep their present order.
    void sortChildren(VirtualNode *parent, const CompareFunction &compare, bool ascending);

    void expand(VirtualNode *node);
    void collapse(VirtualNode *node);
    void toggle(VirtualNode *node);
    bool isExpanded(const VirtualNode *node) const { return node && node->isExpanded(); }

    // 0 for top-level rows.
    int depth(const VirtualNode *node) const;

    // Every row, also under collapsed parents: a row, then its sub-rows, then
    // its next sibling, in the order the rows were added or sorted.
    void walkPreOrder(const VisitFunction &visit) const;

    VirtualNode *selectedNode() const { return m_selected; }
    void setSelected(VirtualNode *node); // nullptr clears the selection

    // When set, a double-click toggles the row under the mouse after the
    // mousePressed signal of the second press has been handled.
    void setToggleOnDoubleClick(bool on) { m_toggleOnDoubleClick = on; }
    bool toggleOnDoubleClick() const { return m_toggleOnDoubleClick; }

    // A press of one of these buttons on a row selects that row before
    // mousePressed is emitted; a press on empty area keeps the selection.
    // None by default: the item list decides itself which presses select.
    void setSelectingButtons(Qt::MouseButtons buttons) { m_selectingButtons = buttons; }
    Qt::MouseButtons selectingButtons() const { return m_selectingButtons; }

signals:
    // Every press of any button, in viewport coordinates, including the second
    // press of a double-click (secondPressOfDoubleClick is then true).
    void mousePressed(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos,
                      bool secondPressOfDoubleClick);
    // Every mouse movement over the viewport, pressed button or not.
    void mouseMoved(QPoint pos);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

    // Paints one row; the default calls the paint function.
    virtual void drawNode(QPainter &painter, VirtualNode *node, const QRect &rect, bool selected);

private:
    void visibleRows(std::vector<VirtualNode *> &rows) const;
    void walk(const VisitFunction &visit, bool expandedOnly) const;
    int visibleIndex(const VirtualNode *node) const;
    void updateScrollBars();
    bool isAncestorOrSelf(const VirtualNode *ancestor, const VirtualNode *node) const;

    bool isShown(const VirtualNode *node) const; // not under a collapsed row
    void selectPressedRow(Qt::MouseButton button, const QPoint &pos);

    VirtualNode m_root;
    // Number of visible rows, or -1 when it has to be counted again. Kept so
    // that appending rows one by one is not quadratic.
    mutable int m_visibleCount = -1;
    VirtualNode *m_selected = nullptr;
    PaintFunction m_paint;
    int m_rowHeight = 18;
    bool m_toggleOnDoubleClick = false;
    Qt::MouseButtons m_selectingButtons = Qt::NoButton;
};
