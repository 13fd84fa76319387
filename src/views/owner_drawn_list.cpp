/*
 * Gives a tree view the common look and mouse handling of the owner-drawn lists and draws the
 * focus frame their delegates leave out.
 */
#include "views/owner_drawn_list.h"

#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QTreeView>

namespace mirelo {

void setUpOwnerDrawnList(QTreeView &view)
{
    view.setHeaderHidden(true);
    view.setRootIsDecorated(false);
    view.setIndentation(0); // the delegates place (and indent) their rows themselves
    // Qt then takes one row's height for all of them, so a delegate must not return differing
    // heights.
    view.setUniformRowHeights(true);
    view.setSelectionMode(QAbstractItemView::SingleSelection);
    view.setEditTriggers(QAbstractItemView::NoEditTriggers);
    view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setMouseTracking(true);
    // Item views get their mouse events through the viewport, so tracking is needed there for
    // moves without a pressed button.
    view.viewport()->setMouseTracking(true);
    QPalette palette = view.viewport()->palette();
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Window, Qt::white);
    view.viewport()->setPalette(palette);
    view.viewport()->setBackgroundRole(QPalette::Base);
    view.viewport()->setAutoFillBackground(true);
}

void paintFocusMark(QPainter &painter, const QTreeView &view, const QRect &rect)
{
    if (!view.hasFocus())
        return;
    QStyleOptionFocusRect focus;
    focus.initFrom(&view);
    // One pixel inside rect on each side, so the frame stays within the row.
    focus.rect = rect.adjusted(1, 1, -1, -1);
    focus.backgroundColor = Qt::white;
    view.style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, &view);
}

} // namespace mirelo
