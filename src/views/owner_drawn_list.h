#pragma once

// What the item list and the category tree share as Qt item views: one
// column without a header, rows painted whole by their delegates on a white
// viewport, one selected row, per-pixel scrolling, the mouse followed for the
// hover looks.

class QTreeView;

void setUpOwnerDrawnList(QTreeView &view);
