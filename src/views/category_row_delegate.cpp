/*
 * Draws a tree row from back to front: the hover and selection backgrounds, then the marker and
 * name from the record the model holds for the index. It keeps only a reference to the model,
 * which must therefore outlive its use here.
 */
#include "views/category_row_delegate.h"

#include "views/category_tree_model.h"
#include "views/list_font.h"

#include <QPainter>

namespace mirelo {

CategoryRowDelegate::CategoryRowDelegate(const CategoryTreeModel &model, QImage marker, QObject *parent)
    : QAbstractItemDelegate(parent)
    , m_model(model)
    , m_marker(std::move(marker))
{
}

QSize CategoryRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return QSize(option.rect.width(), RowHeight);
}

void CategoryRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QRect &rect = option.rect;
    if (option.state.testFlag(QStyle::State_MouseOver))
        painter->fillRect(rect, HoverColour);
    if (option.state.testFlag(QStyle::State_Selected))
        painter->fillRect(rect, SelectionColour); // over the hover colour when both hold
    const Category *record = m_model.category(index);
    // Without a record the row shows just its background.
    if (!record)
        return;
    const int depth = CategoryTreeModel::depth(index);
    if (record->is_parent == QLatin1String("true") && !m_marker.isNull())
        painter->drawImage(rect.topLeft() + QPoint(markerX(depth), MarkerY), m_marker);
    painter->setFont(listFont(ListTextPixels));
    painter->setPen(Qt::black);
    const QPoint textAt = rect.topLeft() + QPoint(textX(depth), TextY);
    // QRect::right() is left + width - 1, hence the + 1: in a 200-pixel row starting at 0, depth 2
    // puts the text at 32 and leaves 168 pixels. qMax keeps the width positive when the indent
    // passes the row's edge.
    painter->drawText(QRect(textAt, QSize(qMax(1, rect.right() - textAt.x() + 1), rect.height())),
                      Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, record->name);
}

} // namespace mirelo
