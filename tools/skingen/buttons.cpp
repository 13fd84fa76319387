/*
 * Paints the skin's buttons, one picture per call, from the button's kind, its caption and its
 * state. Each public function makes an opaque canvas, paints the background or bar band, then the
 * face for the state, then the caption and, except on row buttons, a glyph. Later steps cover
 * earlier ones, so their order matters. The sort, favourites, search and back buttons share one
 * orange face painter, while toolbar and row buttons build their own. Nothing is kept between
 * calls, so the states of one button can be painted in any order.
 */
#include "buttons.h"

#include "glyphs.h"
#include "style.h"

#include <QPainterPath>

namespace mirelo {

namespace skingen {
namespace {

// Pixels by which the contents move right and down while pressed. Callers add it to both x and y
// of glyph and caption but not to the face, which makes the contents seem to sink.
qreal pressOffset(ButtonState state) { return state == ButtonState::Pressed ? 1.0 : 0.0; }

// Orange face of the filled buttons, lighter on hover, deeper when pressed.
QLinearGradient orangeFace(const QRectF &r, ButtonState state)
{
    switch (state) {
    case ButtonState::Hover:
        return verticalGradient(r.top(), r.bottom(), {QColor(255, 188, 120), QColor(255, 128, 50), QColor(246, 94, 30)});
    case ButtonState::Pressed:
        return verticalGradient(r.top(), r.bottom(), {QColor(206, 62, 18), QColor(228, 84, 26), QColor(240, 106, 40)});
    case ButtonState::Normal:
        break;
    }
    return verticalGradient(r.top(), r.bottom(), {QColor(255, 160, 86), QColor(255, 108, 30), QColor(228, 70, 22)});
}

// A filled, rounded orange button with a glossy top half.
void paintOrangeButton(QPainter &p, const QRectF &outer, qreal radius, ButtonState state)
{
    // Saved and restored so that the caller's pen and brush survive, since the glyph and caption
    // are painted with the same painter afterwards.
    p.save();
    p.setPen(QPen(colours::OrangeDark, 1.0));
    p.setBrush(orangeFace(outer, state));
    // The half-pixel inset puts the centre of the 1-pixel pen on pixel centres, which keeps the
    // border sharp and inside outer.
    p.drawRoundedRect(outer.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    if (state != ButtonState::Pressed) {
        // Inner light rim and gloss.
        p.setPen(QPen(QColor(255, 255, 255, state == ButtonState::Hover ? 150 : 90), 1.0));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(outer.adjusted(1.5, 1.5, -1.5, -1.5), radius - 1, radius - 1);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, state == ButtonState::Hover ? 60 : 40));
        QRectF gloss = outer.adjusted(2, 2, -2, 0);
        // setHeight keeps the top edge and moves the bottom one. With a height of 36 the gloss
        // starts at 2, is 16 high and so ends at 18, the middle of the button.
        gloss.setHeight(outer.height() / 2 - 2);
        p.drawRoundedRect(gloss, radius - 1, radius - 1);
    } else {
        // Inner shadow along the top edge.
        p.setPen(QPen(QColor(120, 30, 0, 120), 1.0));
        // Starts and ends one radius in from the sides, so the shadow stays clear of the rounded
        // corners.
        p.drawLine(QPointF(outer.left() + radius, outer.top() + 1.5), QPointF(outer.right() - radius, outer.top() + 1.5));
    }
    p.restore();
}

// Fits each glyph to the common icon box: the crown is moved down 2 pixels and the question mark
// shrunk by 1 on each side. Crown takes the same colour for fill and outline, and star gets a
// transparent outline, which draws none, so one call paints the icon in one colour family for
// either the shadow or the icon itself.
void drawToolbarIcon(QPainter &p, ToolbarIcon icon, const QRectF &box, const QColor &c)
{
    switch (icon) {
    case ToolbarIcon::Dress: glyphs::dress(p, box, c); break;
    case ToolbarIcon::Shirt: glyphs::shirt(p, box, c); break;
    case ToolbarIcon::Crown: glyphs::crown(p, box.adjusted(0, 2, 0, 2), c, c); break;
    case ToolbarIcon::Gamepad: glyphs::gamepad(p, box, c); break;
    case ToolbarIcon::Help: glyphs::question(p, box.adjusted(1, 1, -1, -1), c); break;
    case ToolbarIcon::Star: glyphs::star(p, box, c, Qt::transparent); break;
    case ToolbarIcon::Home: glyphs::house(p, box, c); break;
    case ToolbarIcon::Exit: glyphs::power(p, box, c); break;
    }
}

} // namespace

QImage toolbarButton(ToolbarIcon icon, const QString &caption, ButtonState state)
{
    QImage image = opaqueCanvas(65, 60, colours::Orange);
    QPainter p(&image);
    prepare(p);
    // The argument 2 is the button's y in the toolbar, so the band continues the bar's gradient
    // instead of starting it again. In the normal state this band is the whole background, as no
    // panel is drawn.
    p.fillRect(image.rect(), toolbarGradient(2));
    const QRectF panel(2.5, 1.5, 60, 57);
    if (state == ButtonState::Hover) {
        p.setPen(QPen(QColor(255, 255, 255, 150), 1.0));
        p.setBrush(verticalGradient(panel.top(), panel.bottom(),
                                    {QColor(255, 255, 255, 95), QColor(255, 255, 255, 40), QColor(255, 255, 255, 20)}));
        p.drawRoundedRect(panel, 6, 6);
    } else if (state == ButtonState::Pressed) {
        p.setPen(QPen(QColor(130, 34, 0, 140), 1.0));
        p.setBrush(verticalGradient(panel.top(), panel.bottom(), {QColor(120, 30, 0, 90), QColor(120, 30, 0, 45)}));
        p.drawRoundedRect(panel, 6, 6);
        p.setPen(QPen(QColor(255, 255, 255, 70), 1.0));
        // Lies at y 59.5, the centre of the last pixel row, as a light lower lip under the sunken
        // panel.
        p.drawLine(QPointF(8, panel.bottom() + 1), QPointF(57, panel.bottom() + 1));
    }
    const qreal shift = pressOffset(state);
    // Spans x 18.5 to 46.5 at rest, centred on 32.5, the middle of the 65-pixel width.
    const QRectF iconBox(18.5 + shift, 7 + shift, 28, 28);
    // Soft shadow under the icon, then the icon itself.
    drawToolbarIcon(p, icon, iconBox.translated(0, 1.2), QColor(110, 30, 0, 90));
    drawToolbarIcon(p, icon, iconBox, state == ButtonState::Hover ? QColor(255, 252, 230) : colours::White);
    drawCaption(p, QRectF(0 + shift, 38 + shift, 65, 18), caption, captionFont(13, true), colours::White, true);
    return image;
}

QImage sortButton(int width, const QString &caption, ButtonState state)
{
    QImage image = opaqueCanvas(width, 19, colours::White);
    QPainter p(&image);
    prepare(p);
    // Offset 3 matches the button's y in the sort bar. The band shows only at the corners, outside
    // the rounded face.
    p.fillRect(image.rect(), sortBarGradient(3));
    const QRectF outer(0, 0, width, 19);
    QColor text = QColor(200, 70, 20);
    // At rest the button is light with orange text. Hover and pressed switch to the filled orange
    // face, so the text must turn white along with it.
    if (state == ButtonState::Normal) {
        p.setPen(QPen(QColor(240, 176, 136), 1.0));
        p.setBrush(verticalGradient(0, 19, {QColor(255, 255, 255), QColor(255, 238, 224)}));
        p.drawRoundedRect(outer.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    } else {
        paintOrangeButton(p, outer, 4, state);
        text = colours::White;
    }
    const qreal shift = pressOffset(state);
    const QFont font = captionFont(12, state != ButtonState::Normal);
    // Keeps the right end for the arrows. At width 60 the text box spans x 3 to 51 and the arrows
    // 50 to 56, so a caption that fills its box would touch them.
    const QRectF textBox(3 + shift, shift, width - 12, 19);
    drawCaption(p, textBox, caption, font, text, state != ButtonState::Normal);
    glyphs::sortArrows(p, QRectF(width - 10 + shift, 5 + shift, 6, 9), text);
    return image;
}

QImage favouritesButton(ButtonState state)
{
    QImage image = opaqueCanvas(199, 36, colours::Panel);
    QPainter p(&image);
    prepare(p);
    paintOrangeButton(p, QRectF(0, 0, 199, 36), 4, state);
    const qreal shift = pressOffset(state);
    const QFont font = captionFont(16, true);
    const QString caption = QStringLiteral("收藏夹");
    // Measured with the very font that draws the caption; another font would put the group off
    // centre.
    const int textWidth = QFontMetrics(font).horizontalAdvance(caption);
    const qreal starSize = 20;
    // Centres star, 8-pixel gap and text as one group. A text width of 48 makes the group 76 wide
    // and left 61.5, with the same margin at the right.
    const qreal left = (199 - (starSize + 8 + textWidth)) / 2;
    const QColor starFill = state == ButtonState::Hover ? QColor(255, 232, 120) : colours::Gold;
    glyphs::star(p, QRectF(left + shift, 7 + shift, starSize, starSize), starFill, QColor(190, 90, 10));
    drawCaption(p, QRectF(left + starSize + 8 + shift, shift, textWidth + 2, 36), caption, font, colours::White, true,
                Qt::AlignLeft | Qt::AlignVCenter);
    return image;
}

QImage searchButton(ButtonState state)
{
    QImage image = opaqueCanvas(106, 27, colours::Panel);
    QPainter p(&image);
    prepare(p);
    paintOrangeButton(p, QRectF(0, 0, 106, 27), 4, state);
    const qreal shift = pressOffset(state);
    // Glyph and caption sit at fixed places here, since the caption is a constant. A longer text
    // would need new numbers.
    glyphs::magnifier(p, QRectF(26 + shift, 6 + shift, 15, 15), colours::White);
    drawCaption(p, QRectF(46 + shift, shift, 40, 27), QStringLiteral("搜索"), captionFont(14, true), colours::White,
                true, Qt::AlignLeft | Qt::AlignVCenter);
    return image;
}

QImage backButton(ButtonState state)
{
    QImage image = opaqueCanvas(73, 23, colours::White);
    QPainter p(&image);
    prepare(p);
    p.fillRect(image.rect(), sortBarGradient(0));
    // One pixel smaller than the canvas on each side, so a thin frame of the sort bar's band stays
    // visible around the button.
    paintOrangeButton(p, QRectF(1, 1, 71, 21), 4, state);
    const qreal shift = pressOffset(state);
    glyphs::backArrow(p, QRectF(14 + shift, 6 + shift, 12, 11), colours::White);
    drawCaption(p, QRectF(30 + shift, 1 + shift, 34, 21), QStringLiteral("返回"), captionFont(12, true),
                colours::White, true, Qt::AlignLeft | Qt::AlignVCenter);
    return image;
}

QImage rowButton(RowButton kind, ButtonState state)
{
    QImage image = opaqueCanvas(61, 23, colours::White);
    QPainter p(&image);
    prepare(p);

    QString caption;
    QColor border, text, top, bottom;
    // Sets the colours of the normal state. The blocks below replace or shift them for hover and
    // pressed, so every kind must fill in all five values here.
    switch (kind) {
    case RowButton::Open:
        caption = QStringLiteral("去看看");
        border = colours::OrangeDark;
        text = colours::White;
        top = QColor(255, 150, 76);
        bottom = QColor(234, 76, 22);
        break;
    case RowButton::AddFavourite:
        caption = QStringLiteral("加入收藏");
        border = QColor(236, 128, 64);
        text = QColor(206, 74, 20);
        top = QColor(255, 251, 246);
        bottom = QColor(255, 226, 200);
        break;
    case RowButton::RemoveFavourite:
        caption = QStringLiteral("删除收藏");
        border = QColor(160, 160, 160);
        text = QColor(80, 80, 80);
        top = QColor(252, 252, 252);
        bottom = QColor(222, 222, 222);
        break;
    }
    bool bold = kind == RowButton::Open;
    if (kind != RowButton::Open && state != ButtonState::Normal) {
        // Light buttons turn solid under the mouse, like the sort buttons.
        const bool favourite = kind == RowButton::AddFavourite;
        border = favourite ? colours::OrangeDark : QColor(96, 96, 96);
        text = colours::White;
        top = favourite ? QColor(255, 160, 86) : QColor(168, 168, 168);
        bottom = favourite ? QColor(236, 84, 26) : QColor(120, 120, 120);
        // "删" is too dense to embolden at this size.
        bold = favourite;
    }
    // Only Open is lightened on hover, because the other kinds have just received their solid
    // hover colours. The pressed branch covers all kinds and must come after that replacement, so
    // that it darkens the solid colours and not the light ones.
    if (state == ButtonState::Hover && kind == RowButton::Open) {
        top = top.lighter(112);
        bottom = bottom.lighter(112);
    } else if (state == ButtonState::Pressed) {
        // Swapping turns the gradient upside down, which makes the face look pushed in. The new
        // top is then darkened more than the bottom.
        std::swap(top, bottom);
        top = top.darker(110);
        bottom = bottom.darker(104);
    }
    // The border ring is the outermost pixel; corners are softened.
    p.setPen(Qt::NoPen);
    // The border is a filled shape over the full canvas, not a stroke. The face painted next
    // covers all but a ring 1 pixel wide.
    p.setBrush(border);
    p.drawRoundedRect(QRectF(0, 0, 61, 23), 2.5, 2.5);
    const QRectF face(1, 1, 59, 21);
    p.fillRect(face, verticalGradient(face.top(), face.bottom(), {top, bottom}));
    if (state == ButtonState::Pressed) {
        // The first row of the face holds a shadow when pressed and a highlight otherwise.
        p.fillRect(QRectF(1, 1, 59, 1), QColor(0, 0, 0, 40));
    } else {
        p.fillRect(QRectF(1, 1, 59, 1), QColor(255, 255, 255, 110));
    }
    const qreal shift = pressOffset(state);
    drawCaption(p, face.translated(shift, shift), caption, captionFont(12, bold), text, bold);
    return image;
}

} // namespace skingen

} // namespace mirelo
