#include "views/category_tree_view.h"

#include "views/owner_drawn_list.h"

#include "skin/skin_archive.h"
#include "views/category_row_delegate.h"
#include "views/category_tree_model.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace mirelo {

namespace {

QImage readMarker(SkinArchive &skin)
{
    QImage marker;
    if (!skin.readPictureEntry(CategoryTreeView::markerEntry(), marker))
        marker = QImage(); // no marker is drawn without the picture
    return marker;
}

} // namespace

CategoryTreeView::CategoryTreeView(SkinArchive &skin, QWidget *parent) : CategoryTreeView(parent)
{
    m_delegate->setMarker(readMarker(skin));
}

CategoryTreeView::CategoryTreeView(QWidget *parent)
    : QTreeView(parent)
    , m_model(new CategoryTreeModel(this))
    , m_delegate(new CategoryRowDelegate(*m_model, QImage(), this))
{
    setModel(m_model);
    setItemDelegate(m_delegate);
    setUpOwnerDrawnList(*this);
    setExpandsOnDoubleClick(false);
}

QString CategoryTreeView::markerEntry()
{
    return QStringLiteral("class_1.png");
}

void CategoryTreeView::setMarker(const QImage &marker)
{
    m_delegate->setMarker(marker);
    viewport()->update();
}

CategoryTreeView::~CategoryTreeView() = default;

QModelIndex CategoryTreeView::addCategory(const Category &record, int parentId)
{
    return m_model->addCategory(record, parentId);
}

QModelIndex CategoryTreeView::findCategory(int id) const
{
    return m_model->findCategory(id);
}

QModelIndex CategoryTreeView::rowAt(const QPoint &pos) const
{
    if (pos.x() < 0 || pos.x() >= viewport()->width())
        return {};
    return indexAt(pos);
}

Category *CategoryTreeView::categoryAt(const QPoint &pos) const
{
    return m_model->category(rowAt(pos));
}

Category *CategoryTreeView::category(const QModelIndex &index) const
{
    return m_model->category(index);
}

void CategoryTreeView::toggle(const QModelIndex &index)
{
    if (index.isValid())
        setExpanded(index, !isExpanded(index));
}

QRect CategoryTreeView::rowRect(const QModelIndex &index) const
{
    const QRect visual = visualRect(index);
    if (!visual.isValid())
        return {};
    return QRect(0, visual.top(), viewport()->width(), CategoryRowDelegate::RowHeight);
}

void CategoryTreeView::drawRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The delegate paints the whole row; no branches, focus frame or
    // style-drawn selection.
    QStyleOptionViewItem row = option;
    row.rect = QRect(0, option.rect.top(), viewport()->width(), CategoryRowDelegate::RowHeight);
    row.state.setFlag(QStyle::State_Selected, selectionModel() && selectionModel()->isSelected(index));
    row.state.setFlag(QStyle::State_MouseOver, m_hoverRow.isValid() && index == m_hoverRow);
    painter->save();
    painter->setClipRect(row.rect, Qt::IntersectClip);
    m_delegate->paint(painter, row, index);
    if (index == currentIndex())
        paintFocusMark(*painter, *this, row.rect);
    painter->restore();
}

void CategoryTreeView::paintEvent(QPaintEvent *event)
{
    QTreeView::paintEvent(event);
    if (hasFocus() && !currentIndex().isValid()) {
        QPainter painter(viewport());
        paintFocusMark(painter, *this, viewport()->rect());
    }
}

void CategoryTreeView::selectPressedRow(Qt::MouseButton button, const QPoint &pos)
{
    // Selected before the press is handed on: the handler may expand or
    // collapse rows, after which another row can lie under the mouse.
    if (button != Qt::LeftButton)
        return;
    const QModelIndex index = rowAt(pos);
    if (index.isValid())
        setCurrentIndex(index);
}

void CategoryTreeView::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    selectPressedRow(event->button(), pos);
    pressRow(pos, false);
}

void CategoryTreeView::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    selectPressedRow(event->button(), pos);
    pressRow(pos, true);
    // A double-click also toggles the row once more, after its page was asked
    // for; the rows may have changed since, so the row is looked up afresh.
    toggle(rowAt(pos));
}

void CategoryTreeView::pressRow(const QPoint &pos, bool secondPressOfDoubleClick)
{
    // Persistent: a receiver may add rows.
    const QPersistentModelIndex row(rowAt(pos));
    if (!row.isValid())
        return;
    fetchChildren(row);
    toggle(row);
    if (secondPressOfDoubleClick)
        emit categoryOpenRequested(row);
}

void CategoryTreeView::fetchChildren(const QModelIndex &row)
{
    // Asked before the row opens, also when a press closes it: a query that
    // got no answer is asked again on the next press.
    if (model()->canFetchMore(row))
        model()->fetchMore(row);
}

void CategoryTreeView::mouseMoveEvent(QMouseEvent *event)
{
    const QModelIndex index = rowAt(event->position().toPoint());
    if (index == m_hoverRow)
        return;
    if (index.isValid())
        viewport()->update(rowRect(index));
    if (m_hoverRow.isValid())
        viewport()->update(rowRect(m_hoverRow));
    m_hoverRow = index; // over empty tree area the highlight goes
}

void CategoryTreeView::mouseReleaseEvent(QMouseEvent *)
{
    // Presses act when they go down; a release does nothing.
}

void CategoryTreeView::keyPressEvent(QKeyEvent *event)
{
    const QModelIndex current = currentIndex();
    switch (event->key()) {
    case Qt::Key_Right:
        if (current.isValid() && !isExpanded(current)) {
            const QPersistentModelIndex row(current);
            fetchChildren(row);
            expand(row);
            event->accept();
            return;
        }
        break;
    case Qt::Key_Left:
        if (current.isValid() && isExpanded(current)) {
            collapse(current);
            event->accept();
            return;
        }
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (current.isValid())
            emit categoryOpenRequested(current);
        event->accept();
        return;
    default:
        break;
    }
    QTreeView::keyPressEvent(event);
    showCurrentSelected();
}

void CategoryTreeView::showCurrentSelected()
{
    // The view makes a row current without selecting it when it takes the
    // focus; a key on that row (Home on the first one) shows it selected.
    const QModelIndex current = currentIndex();
    if (current.isValid() && selectionModel() && !selectionModel()->isSelected(current))
        selectionModel()->select(current, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

} // namespace mirelo
