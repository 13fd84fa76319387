#include "views/item_list_view.h"

#include "views/owner_drawn_list.h"

#include "common/app_services.h"
#include "common/shown_text.h"
#include "views/item_row_delegate.h"
#include "views/item_row_layout.h"
#include "views/preview_window.h"

#include <QCursor>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>

namespace mirelo {

ItemListView::ItemListView(AppServices &services, PreviewWindow *preview, QWidget *parent, SkinReading reading)
    : QTreeView(parent)
    , m_preview(preview)
    , m_model(new ItemListModel(services, this, reading))
    , m_delegate(reading == SkinReading::AtCreation ? new ItemRowDelegate(services.skin(), this)
                                                    : new ItemRowDelegate(this))
    , m_acknowledgement(new QTimer(this))
{
    // A short acknowledgement of the press: the list takes no further press
    // until it ends (those come after it, in order), while the window paints on.
    m_acknowledgement->setSingleShot(true);
    connect(m_acknowledgement, &QTimer::timeout, this, &ItemListView::releaseHeldPresses);
    m_pause = [this](int ms) { m_acknowledgement->start(ms); };
    m_cursorPos = [] { return QCursor::pos(); };

    setModel(m_model);
    setItemDelegate(m_delegate);
    setUpOwnerDrawnList(*this);
    setItemsExpandable(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAllColumnsShowFocus(true);
    setToolTip(tr("商品上点击右键可以查看更多信息"));
}

ItemListView::~ItemListView() = default;

QStringList ItemListView::skinEntries()
{
    return ItemRowDelegate::skinEntries() << ItemListModel::placeholderEntry();
}

void ItemListView::setSkinPicture(const QString &entry, const QImage &picture)
{
    if (entry == ItemListModel::placeholderEntry())
        m_model->setPlaceholder(picture);
    else if (!m_delegate->setSkinPicture(entry, picture))
        return;
    viewport()->update();
}

void ItemListView::addItem(const QString &id)
{
    m_model->addItem(id);
}

void ItemListView::clearItems()
{
    m_model->clear(); // the hover and preview rows are forgotten with the rows
    verticalScrollBar()->setValue(0);
}

void ItemListView::removeItem(const QString &id)
{
    m_model->removeItem(id);
}

void ItemListView::sortItems(ItemSortKey key, bool ascending)
{
    m_model->sortItems(key, ascending);
    viewport()->update();
}

int ItemListView::rowCount() const
{
    return m_model->rowCount();
}

void ItemListView::pictureReady(const QString &id, const QImage &picture)
{
    m_model->setPicture(id, picture);
}

int ItemListView::rowAt(const QPoint &pos) const
{
    if (pos.x() < 0 || pos.x() >= viewport()->width())
        return -1;
    const QModelIndex index = indexAt(pos);
    return index.isValid() ? index.row() : -1;
}

QString ItemListView::idAt(const QPoint &pos, bool *found) const
{
    const int row = rowAt(pos);
    if (found)
        *found = row >= 0;
    return m_model->idAt(row);
}

QRect ItemListView::rowRect(int row) const
{
    const QRect visual = visualRect(m_model->index(row));
    if (!visual.isValid())
        return {};
    return QRect(0, visual.top(), viewport()->width(), ItemRowLayout::RowHeight);
}

void ItemListView::repaintRow(const QModelIndex &index)
{
    if (index.isValid())
        viewport()->update(rowRect(index.row()));
}

void ItemListView::itemMouseMove(const QPoint &pos)
{
    const int row = rowAt(pos);
    if (row < 0)
        return; // empty list area: the hover look and the preview stay as they are
    const QModelIndex index = m_model->index(row);
    const QPoint inRow(pos.x(), pos.y() - rowRect(row).top());
    m_delegate->setHoveredButtons(ItemRowLayout::OpenButton.hit(inRow), ItemRowLayout::FavouriteButton.hit(inRow));

    if (m_preview) {
        if (ItemRowLayout::Picture.hit(inRow)) {
            if (index != m_previewRow) {
                const QPoint cursor = m_cursorPos ? m_cursorPos() : QCursor::pos();
                m_preview->move(m_previewLeft, cursor.y() - 221);
                m_previewRow = index;
            }
            if (m_preview->isHidden())
                m_preview->show();
            m_preview->loadPreview(m_model->idAt(row));
        } else {
            m_preview->hide();
        }
    }

    repaintRow(index);
    if (m_hoverRow.isValid() && m_hoverRow != index)
        repaintRow(m_hoverRow);
    m_hoverRow = index;
}

void ItemListView::setNotice(const QString &text, bool offersRetry)
{
    // A notice may quote the gateway: it is shown as the text it reads.
    const QString shown = ShownText::fit(text);
    if (shown == m_notice && offersRetry == m_noticeOffersRetry)
        return;
    m_notice = shown;
    m_noticeOffersRetry = offersRetry && !text.isEmpty();
    viewport()->setCursor(Qt::ArrowCursor);
    viewport()->update();
}

QRect ItemListView::noticeRect() const
{
    const QRect area = viewport()->rect().adjusted(20, 0, -20, 0);
    return fontMetrics().boundingRect(area, Qt::AlignCenter | Qt::TextWordWrap, m_notice);
}

QString ItemListView::retryOffer() const
{
    return tr("重试（F5）");
}

QRect ItemListView::retryRect() const
{
    if (!m_noticeOffersRetry || m_model->rowCount() > 0)
        return {};
    const QSize size = fontMetrics().size(0, retryOffer()) + QSize(8, 4);
    // Below the notice, and in view however tall the notice is.
    const int top = qMax(0, qMin(noticeRect().bottom() + 6, viewport()->height() - size.height() - 4));
    return QRect(QPoint((viewport()->width() - size.width()) / 2, top), size);
}

void ItemListView::paintEvent(QPaintEvent *event)
{
    m_hoverRowPainted = false;
    QTreeView::paintEvent(event);
    if (!m_notice.isEmpty() && m_model->rowCount() == 0) {
        QPainter painter(viewport());
        painter.setPen(QColor(0x55, 0x55, 0x55));
        const QRect retry = retryRect();
        if (!retry.isNull()) // a notice taller than the list gives way to the offer
            painter.setClipRect(QRect(0, 0, viewport()->width(), retry.top() - 2));
        painter.drawText(viewport()->rect().adjusted(20, 0, -20, 0), Qt::AlignCenter | Qt::TextWordWrap, m_notice);
        painter.setClipping(false);
        if (!retry.isNull()) {
            QFont link = font();
            link.setUnderline(true);
            painter.setFont(link);
            painter.setPen(QColor(0xc9, 0x4a, 0x00));
            painter.drawText(retry, Qt::AlignCenter, retryOffer());
        }
    }
    if (hasFocus() && !currentIndex().isValid()) {
        QPainter painter(viewport());
        paintFocusMark(painter, *this, viewport()->rect());
    }
    // The pressed look of a button is shown by one painting of the hover row.
    if (m_hoverRowPainted)
        m_delegate->setPressedButtons(false, false);
}

void ItemListView::drawRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The delegate paints the whole row; no branches, focus frame or
    // style-drawn selection.
    QStyleOptionViewItem row = option;
    row.rect = QRect(0, option.rect.top(), viewport()->width(), ItemRowLayout::RowHeight);
    row.state.setFlag(QStyle::State_Selected, selectionModel() && selectionModel()->isSelected(index));
    const bool hover = m_hoverRow.isValid() && index == m_hoverRow;
    row.state.setFlag(QStyle::State_MouseOver, hover);
    m_hoverRowPainted = m_hoverRowPainted || hover;
    painter->save();
    painter->setClipRect(row.rect, Qt::IntersectClip);
    m_delegate->paint(painter, row, index);
    if (index == currentIndex())
        paintFocusMark(*painter, *this, row.rect);
    painter->restore();
}

void ItemListView::acknowledgeFavouritePress()
{
    if (m_pause)
        m_pause(200);
}

bool ItemListView::acknowledgingPress() const
{
    return m_acknowledgement->isActive();
}

void ItemListView::press(const HeldPress &held)
{
    if (m_acknowledgement->isActive()) {
        m_heldPresses.append(held);
        return;
    }
    act(held);
}

void ItemListView::act(const HeldPress &held)
{
    // Any button acts on the row's buttons; a right press then asks for the
    // item menu at the mouse, for the row under it once the press has acted.
    const int row = rowAt(held.pos);
    if (row >= 0) {
        const QPoint inRow(held.pos.x(), held.pos.y() - rowRect(row).top());
        const bool open = ItemRowLayout::OpenButton.hit(inRow);
        const bool favourite = ItemRowLayout::FavouriteButton.hit(inRow);
        m_delegate->setPressedButtons(open, favourite);
        if (open) {
            emit openItemRequested(row);
        } else if (favourite) {
            emit favouriteToggleRequested(m_model->idAt(row));
        } else {
            setCurrentIndex(m_model->index(row));
        }
    }
    if (held.button == Qt::RightButton)
        emit itemMenuRequested(rowAt(held.pos), m_cursorPos ? m_cursorPos() : QCursor::pos());
}

void ItemListView::releaseHeldPresses()
{
    // A held press may start another acknowledgement; the rest wait for that one.
    while (!m_heldPresses.isEmpty() && !m_acknowledgement->isActive())
        press(m_heldPresses.takeFirst());
}

void ItemListView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && retryRect().contains(event->position().toPoint())) {
        emit retryRequested();
        return;
    }
    press({event->button(), event->position().toPoint()});
}

void ItemListView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The second press of a double-click acts as a press of its own.
    press({event->button(), event->position().toPoint()});
}

void ItemListView::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if (m_model->rowCount() == 0)
        viewport()->setCursor(retryRect().contains(pos) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    itemMouseMove(pos);
}

void ItemListView::mouseReleaseEvent(QMouseEvent *)
{
    // Presses act when they go down; a release does nothing.
}

void ItemListView::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    const bool menuKey = key == Qt::Key_Menu || (key == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier);
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (currentIndex().isValid())
            emit openItemRequested(currentIndex().row());
        event->accept();
        return;
    }
    if (menuKey) {
        const int row = currentIndex().isValid() ? currentIndex().row() : -1;
        // Under the row's picture, where a right press would usually be.
        QPoint at = row >= 0 ? rowRect(row).topLeft() + ItemRowLayout::Picture.rect().center()
                             : QPoint(0, 0);
        emit itemMenuRequested(row, viewport()->mapToGlobal(at));
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
    showCurrentSelected();
}

bool ItemListView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        // One hint for the whole list, not one per row.
        const auto *help = static_cast<QHelpEvent *>(event);
        // A row whose prices are remembered tells its lowest and highest first.
        const QString prices = indexAt(help->pos()).data(Qt::ToolTipRole).toString();
        QToolTip::showText(help->globalPos(), prices.isEmpty() ? toolTip() : prices + QLatin1Char('\n') + toolTip(),
                           viewport());
        return true;
    }
    return QTreeView::viewportEvent(event);
}

void ItemListView::showCurrentSelected()
{
    // The view makes a row current without selecting it when it takes the
    // focus; a key on that row (Home on the first one) shows it selected.
    const QModelIndex current = currentIndex();
    if (current.isValid() && selectionModel() && !selectionModel()->isSelected(current))
        selectionModel()->select(current, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

} // namespace mirelo
