/*
 * Paints one row of the item list from model roles and holds the ten pictures its buttons and
 * selection use. The pictures come in through setSkinPicture, called by the archive constructor or
 * from outside, and a null one is left out of the painting. paint draws the buttons, then the
 * selection, the hover and pressed looks and the item's picture, and hands the texts to
 * paintTexts. The hover and pressed flags are shared by all rows and count only for a row drawn
 * with State_MouseOver, so the view has to set them and have that row repainted.
 */
#include "views/item_row_delegate.h"

#include "common/split_title.h"

#include "skin/skin_archive.h"
#include "views/item_list_model.h"
#include "views/item_row_layout.h"
#include "views/list_font.h"

#include <QFontMetrics>
#include <QPainter>

namespace mirelo {

namespace {

// Leading and trailing blanks and control characters.
QString trimTitleLine(const QString &line)
{
    // isSpace adds blanks beyond ASCII, such as the full-width space U+3000, and Other_Control
    // adds U+007F to U+009F.
    auto blank = [](QChar c) { return c.unicode() <= 0x20 || c.isSpace() || c.category() == QChar::Other_Control; };
    qsizetype start = 0;
    qsizetype end = line.size();
    while (start < end && blank(line.at(start)))
        ++start;
    while (end > start && blank(line.at(end - 1)))
        --end;
    return line.mid(start, end - start);
}

void drawTextAt(QPainter &painter, const QPoint &topLeft, const QString &text)
{
    // Top-left anchored, one line, never wrapped or clipped by the box.
    painter.drawText(QRect(topLeft, QSize(4000, 200)), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip,
                     text);
}

void drawPicture(QPainter &painter, const QPoint &at, const QImage &picture)
{
    if (!picture.isNull()) // a picture missing from the skin draws nothing
        painter.drawImage(at, picture);
}

} // namespace

ItemRowDelegate::ItemRowDelegate(QObject *parent) : QAbstractItemDelegate(parent) {}

ItemRowDelegate::ItemRowDelegate(const SkinArchive &skin, QObject *parent) : ItemRowDelegate(parent)
{
    for (const QString &entry : skinEntries()) {
        QImage picture;
        // Whatever a failed read left in picture is dropped, so the entry ends up null and is
        // skipped when painting.
        if (!skin.readPictureEntry(entry, picture))
            picture = QImage();
        setSkinPicture(entry, picture);
    }
}

QStringList ItemRowDelegate::skinEntries()
{
    // The order is tied to the pictures array in skinPicture, which is read by position: a name
    // added or moved here needs the same change there.
    return {QStringLiteral("treedown.bmp"), QStringLiteral("2.bmp"),   QStringLiteral("2_1.bmp"),
            QStringLiteral("2_2.bmp"),      QStringLiteral("3.bmp"),   QStringLiteral("3_1.bmp"),
            QStringLiteral("3_2.bmp"),      QStringLiteral("4.bmp"),   QStringLiteral("4_1.bmp"),
            QStringLiteral("4_2.bmp")};
}

QImage *ItemRowDelegate::skinPicture(const QString &entry)
{
    QImage *const pictures[] = {&m_treedown, &m_open,   &m_openHover,   &m_openPressed, &m_favAdd,
                                &m_favAddHover, &m_favAddPressed, &m_favDel, &m_favDelHover, &m_favDelPressed};
    // Example: "2_1.bmp" is at index 2, which is m_openHover; an unknown name gives -1 and so a
    // null pointer.
    const qsizetype at = skinEntries().indexOf(entry);
    return at < 0 ? nullptr : pictures[at];
}

bool ItemRowDelegate::setSkinPicture(const QString &entry, const QImage &picture)
{
    QImage *target = skinPicture(entry);
    if (!target)
        return false;
    *target = picture;
    return true;
}

QSize ItemRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return QSize(option.rect.width(), ItemRowLayout::RowHeight);
}

void ItemRowDelegate::setHoveredButtons(bool open, bool favourite)
{
    m_hoverOpen = open;
    m_hoverFavourite = favourite;
}

void ItemRowDelegate::setPressedButtons(bool open, bool favourite)
{
    m_pressedOpen = open;
    m_pressedFavourite = favourite;
}

void ItemRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (!index.isValid())
        return;
    using L = ItemRowLayout;
    QPainter &p = *painter;
    const QRect &rect = option.rect;
    const QPoint origin = rect.topLeft();
    const QPoint openAt = origin + L::OpenButton.rect().topLeft();
    const QPoint favouriteAt = origin + L::FavouriteButton.rect().topLeft();

    const bool listed = index.data(ItemListModel::ListedRole).toBool();
    auto drawButtons = [&] {
        drawPicture(p, openAt, m_open);
        drawPicture(p, favouriteAt, listed ? m_favDel : m_favAdd);
    };
    drawButtons();
    // The background is stretched over the whole row and covers the buttons already drawn, so they
    // are drawn a second time on top.
    if (option.state.testFlag(QStyle::State_Selected)) {
        if (!m_treedown.isNull())
            p.drawImage(rect, m_treedown);
        drawButtons();
    }
    // Later pictures cover earlier ones, so pressed wins over hover when both flags are set. The
    // flags stay set: paint is const and leaves clearing them to the view.
    if (option.state.testFlag(QStyle::State_MouseOver)) {
        if (m_hoverOpen)
            drawPicture(p, openAt, m_openHover);
        if (m_hoverFavourite)
            drawPicture(p, favouriteAt, listed ? m_favDelHover : m_favAddHover);
        if (m_pressedOpen)
            drawPicture(p, openAt, m_openPressed);
        if (m_pressedFavourite)
            drawPicture(p, favouriteAt, listed ? m_favDelPressed : m_favAddPressed);
    }

    if (!index.data(ItemListModel::HasRecordRole).toBool())
        return; // only the buttons (and the selection background)

    // Decoded to the zone's size by the picture loader, off this thread.
    const QImage picture = index.data(ItemListModel::PictureRole).value<QImage>();
    if (!picture.isNull())
        p.drawImage(L::Picture.rect().translated(origin), picture);
    paintTexts(p, origin, index, rect.width());
}

void ItemRowDelegate::paintTexts(QPainter &p, const QPoint &origin, const QModelIndex &index, int width) const
{
    using L = ItemRowLayout;
    const QString title = index.data(ItemListModel::TitleRole).toString();
    const QFont text = listFont(ListTextPixels);
    const QFont large = listFont(ListLargePixels, true);
    const QFontMetrics textMetrics(text);

    p.setFont(text);
    p.setPen(QColor(37, 61, 223));
    // A title exactly 192 pixels wide still fits. With characters 12 pixels wide, 16 take 192 and
    // stay on one line, while 17 take 204 and are split.
    if (textMetrics.horizontalAdvance(title) <= L::TitleWidth) {
        drawTextAt(p, origin + L::Title, title);
    } else {
        // Widths are asked for one character at a time; listFont turns kerning off, so their sum
        // can stand for the width of the whole text.
        const auto [line1, line2] = splitTitle(
            title, L::TitleWidth, [&textMetrics](QChar c) { return textMetrics.horizontalAdvance(c); });
        drawTextAt(p, origin + L::Title, trimTitleLine(line1));
        drawTextAt(p, origin + L::TitleSecondLine, trimTitleLine(line2));
    }

    const QString shopkeeper = tr("掌柜：");
    p.setPen(Qt::black);
    drawTextAt(p, origin + L::Shopkeeper, shopkeeper);
    p.setPen(QColor(255, 20, 20));
    // The nick starts where the label ends, measured in the font the label was drawn with, so a
    // translated label of another length moves it along.
    drawTextAt(p, origin + L::Shopkeeper + QPoint(textMetrics.horizontalAdvance(shopkeeper), 0), index.data(ItemListModel::NickRole).toString());

    p.setPen(Qt::black);
    drawTextAt(p, origin + L::PriceLabel, tr("淘宝价："));
    p.setFont(large);
    p.setPen(QColor(9, 139, 200));
    drawTextAt(p, origin + L::Price, index.data(ItemListModel::PriceRole).toString());

    p.setFont(text);
    const QString mark = index.data(ItemListModel::PriceMarkRole).toString();
    if (!mark.isEmpty()) {
        p.setPen(index.data(ItemListModel::PriceDropRole).toBool() ? QColor(230, 0, 18) : QColor(120, 120, 120));
        drawTextAt(p, origin + L::PriceMark, mark);
    }
    // Splitting an empty string still gives one empty part, so first() has something to return.
    // "a\nb" fills both lines, parts after the second are not drawn, and an empty first part hides
    // the whole note.
    const QStringList note = index.data(ItemListModel::PriceNoteRole).toString().split(QLatin1Char('\n'));
    if (!note.first().isEmpty()) {
        p.setPen(QColor(90, 90, 90));
        drawTextAt(p, origin + L::PriceNote, note.first());
        if (note.size() > 1)
            drawTextAt(p, origin + L::PriceNoteSecondLine, note.at(1));
    }

    p.setPen(Qt::black);
    drawTextAt(p, origin + L::CreditLabel, tr("信  誉："));
    drawPicture(p, origin + L::CreditIcon, index.data(ItemListModel::CreditIconRole).value<QImage>());

    drawTextAt(p, origin + L::VolumeLabel, tr("30天销售记录："));
    p.setFont(large);
    p.setPen(QColor(249, 59, 39));
    drawTextAt(p, origin + L::Volume, QString::number(index.data(ItemListModel::VolumeRole).toInt()));

    // The line runs along y 83, the last pixel line of an 84-pixel row, and ends at width - 1: a
    // row 700 wide is drawn from x 0 to 699.
    p.setPen(QPen(QColor(168, 168, 168), 1));
    p.drawLine(origin + QPoint(0, L::SeparatorY), origin + QPoint(width - 1, L::SeparatorY));
}

} // namespace mirelo
