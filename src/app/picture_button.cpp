/*
 * Paints a button from the picture of its present state, with a sort triangle and a focus frame
 * drawn over it. The enter and leave events keep the hover flag, the base class knows whether the
 * button is down, and currentPicture() chooses from both. Each change of picture, mark or hover
 * asks for a repaint.
 */
#include "app/picture_button.h"

#include <QEnterEvent>
#include <QPainter>
#include <QPolygon>
#include <QStyle>
#include <QStyleOptionFocusRect>

namespace mirelo {

PictureButton::PictureButton(QWidget *parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    // Neither Tab nor a click gives the button focus by default, so the focus frame appears only
    // when an owner changes this policy or sets the focus in code.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
}

void PictureButton::setHoverPicture(const QImage &image)
{
    m_hover = image;
    m_hoverToCome = false;
    update();
}

void PictureButton::setPressedPicture(const QImage &image)
{
    m_pressed = image;
    m_pressedToCome = false;
    update();
}

void PictureButton::expectLatePictures()
{
    // Pictures already stored are kept, but their states show the normal one until the matching
    // setter is called again.
    m_hoverToCome = true;
    m_pressedToCome = true;
}

const QImage &PictureButton::currentPicture() const
{
    // Pressed is tested first because a button held down with the mouse is hovered as well.
    if (isDown())
        return m_pressedToCome ? m_normal : m_pressed;
    if (m_hovered)
        return m_hoverToCome ? m_normal : m_hover;
    return m_normal;
}

void PictureButton::paintEvent(QPaintEvent *)
{
    const QImage &image = currentPicture();
    QPainter painter(this);
    if (!image.isNull())
        painter.drawImage(QPoint(0, 0), image);
    if (m_sortMark != SortMark::None) {
        // A small triangle at the right end: up for ascending, down for descending.
        const int right = width() - 3;
        // For a button 80 wide and 20 high, right is 77 and middle is 10: the ascending triangle
        // has its base at y 12 from x 71 to 77 and its tip at (74, 8).
        const int middle = height() / 2;
        const QPolygon triangle = m_sortMark == SortMark::Ascending
                                      ? QPolygon({QPoint(right - 6, middle + 2), QPoint(right, middle + 2), QPoint(right - 3, middle - 2)})
                                      : QPolygon({QPoint(right - 6, middle - 2), QPoint(right, middle - 2), QPoint(right - 3, middle + 2)});
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(204, 0, 0));
        painter.drawPolygon(triangle);
    }
    if (hasFocus()) {
        // Shown also on a button whose picture is missing: the keyboard
        // user must still see where the focus is.
        QStyleOptionFocusRect focus;
        // initFrom() sets rect to the whole widget, so the inset on the next line has to come
        // after it.
        focus.initFrom(this);
        focus.rect = rect().adjusted(2, 2, -2, -2);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

void PictureButton::setSortMark(SortMark mark)
{
    if (mark == m_sortMark)
        return;
    m_sortMark = mark;
    update();
}

void PictureButton::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void PictureButton::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace mirelo
