#pragma once

// CategoryRowDelegate: paints the 24-pixel rows of the category tree: the
// hover colour (QStyle::State_MouseOver), the selection colour over it, the
// marker before parent categories and the name, indented by depth.

#include <QAbstractItemDelegate>
#include <QImage>

namespace mirelo {

class CategoryTreeModel;

class CategoryRowDelegate : public QAbstractItemDelegate
{
    Q_OBJECT
public:
    static constexpr int RowHeight = 24;
    static inline const QColor HoverColour{254, 240, 183};
    static inline const QColor SelectionColour{187, 228, 255};

    // marker: drawn before parent categories; a null image draws nothing.
    CategoryRowDelegate(const CategoryTreeModel &model, QImage marker, QObject *parent = nullptr);

    void setMarker(const QImage &marker) { m_marker = marker; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // Where the marker and the name start for a row of this depth.
    static constexpr int markerX(int depth) { return depth == 0 ? 3 : depth * 10; }
    static constexpr int textX(int depth) { return depth * 10 + 12; }
    static constexpr int MarkerY = 7;
    static constexpr int TextY = 5;

private:
    const CategoryTreeModel &m_model;
    QImage m_marker;
};

} // namespace mirelo
