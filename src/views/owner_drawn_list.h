#pragma once

// What the item list and the category tree share as Qt item views: one
// column without a header, rows painted whole by their delegates on a white
// viewport, one selected row, per-pixel scrolling, the mouse followed for the
// hover looks.

class QPainter;
class QRect;
class QTreeView;

namespace mirelo {

void setUpOwnerDrawnList(QTreeView &view);

// The keyboard focus mark around rect of the view's viewport: the rows are
// painted whole by delegates, which leave it out. The style draws it only
// while the focus came from the keyboard, as on any other control.
void paintFocusMark(QPainter &painter, const QTreeView &view, const QRect &rect);

} // namespace mirelo
