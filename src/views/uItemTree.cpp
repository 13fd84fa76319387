/*
 * Runs the item list on a VirtualDrawTree: it adds, finds, sorts and removes rows, reacts to the
 * mouse and paints each row. A row stores little more than an id; its record is looked up by that
 * id in the page's items when the row is painted, sorted or pressed. The mouse handlers turn
 * positions into hover and pressed flags, which DrawItemRow reads at the next painting.
 * m_hoverNode and m_previewNode point at rows of the tree, so they have to be reset whenever those
 * rows are removed.
 */
#include "uItemTree.h"

#include "frmimgframe.h"
#include "list_font.h"
#include "outside_links.h"
#include "app_services.h"
#include "skin_archive.h"
#include "split_title.h"

#include <QCursor>
#include <QFontMetrics>
#include <QLocale>
#include <QPainter>
#include <QThread>
#include <cmath>
#include <limits>

namespace {

// Leading and trailing blanks and control characters.
QString TrimTitleLine(const QString &line)
{
    auto blank = [](QChar c) { return c.unicode() <= 0x20 || c.isSpace() || c.category() == QChar::Other_Control; };
    qsizetype start = 0;
    qsizetype end = line.size();
    while (start < end && blank(line.at(start)))
        ++start;
    while (end > start && blank(line.at(end - 1)))
        --end;
    return line.mid(start, end - start);
}

void DrawTextAt(QPainter &painter, const QPoint &topLeft, const QString &text)
{
    // Top-left anchored, one line, never wrapped or clipped by the box.
    painter.drawText(QRect(topLeft, QSize(4000, 200)), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip,
                     text);
}

// a - b as an int, held at the int range; never overflows, so its sign is
// always the order of a and b.
int ClampedDifference(qint64 a, qint64 b)
{
    if (a == b)
        return 0;
    constexpr qint64 intMax = std::numeric_limits<int>::max();
    constexpr qint64 intMin = std::numeric_limits<int>::min();
    // With b negative, a - b can pass the qint64 maximum, so the limit is tested without forming
    // the difference. Examples: 5000000000 and 0 give 2147483647 through std::min; the largest
    // qint64 and -1 fail the test and give 2147483647 directly.
    if (a > b)
        return (b >= 0 || a < std::numeric_limits<qint64>::max() + b) ? int(std::min(a - b, intMax)) : int(intMax);
    return (a >= 0 || b < std::numeric_limits<qint64>::max() + a) ? int(std::max(a - b, intMin)) : int(intMin);
}

} // namespace

TItemTree::TItemTree(VirtualDrawTree *tree, AppServices &common, Tfrm_imgframe *preview, QObject *parent)
    : QObject(parent)
    , itemTree(tree)
    , m_treeGuard(tree)
    , m_common(common)
    , m_preview(preview)
{
    // The GUI thread really waits here, as a short visible acknowledgement of the press.
    Pause = [](int ms) { QThread::msleep(ulong(ms)); };
    CursorPos = [] { return QCursor::pos(); };

    auto read = [this](const char *name, QImage &picture) {
        if (!m_common.skin().readBitmap(QString::fromLatin1(name), picture))
            picture = QImage(); // a missing picture draws nothing
    };
    read("treedown", m_treedown);
    read("2", m_open);
    read("2_1", m_openHover);
    read("2_2", m_openPressed);
    read("3", m_favAdd);
    read("3_1", m_favAddHover);
    read("3_2", m_favAddPressed);
    read("4", m_favDel);
    read("4_1", m_favDelHover);
    read("4_2", m_favDelPressed);

    itemTree->setDefaultNodeHeight(RowHeight);
    if (itemTree->toolTip().isEmpty())
        itemTree->setToolTip(QStringLiteral("商品上点击右键可以查看更多信息"));
    // The callback captures this, which is why the destructor replaces it with an empty one.
    itemTree->setPaintFunction([this](QPainter &painter, VirtualNode *node, const QRect &rect, bool selected) {
        DrawItemRow(painter, node, rect, selected);
    });
    connect(itemTree, &VirtualDrawTree::mouseMoved, this, [this](QPoint pos) { ItemMouseMove(pos.x(), pos.y()); });
}

TItemTree::~TItemTree()
{
    // The control may outlive the view; it must not call back into it.
    if (m_treeGuard)
        m_treeGuard->setPaintFunction({});
}

ItemNodeData *TItemTree::nodeData(const VirtualNode *node)
{
    return node ? node->dataAs<ItemNodeData>() : nullptr;
}

void TItemTree::AddItemNode(const QString &id)
{
    auto data = std::make_unique<ItemNodeData>();
    data->id = id;
    data->picture_loaded = false;
    itemTree->appendChild(nullptr, std::move(data));
}

void TItemTree::ClearItems()
{
    m_common.pictureCache().memory().clear();
    m_common.pages().items().clear();
    itemTree->clear();
    // Both may have pointed at rows that are gone now; a new row that got the same address would
    // otherwise be taken for the hovered one.
    m_hoverNode = nullptr;
    m_previewNode = nullptr;
}

VirtualNode *TItemTree::FindItemNode(const QString &id) const
{
    // Walks the rows from the top, so the cost grows with the row count and the first of several
    // equal ids wins.
    for (int i = 0; i < itemTree->topLevelCount(); ++i) {
        VirtualNode *node = itemTree->topLevelNode(i);
        const ItemNodeData *data = nodeData(node);
        if (data && data->id == id)
            return node;
    }
    return nullptr;
}

int TItemTree::rowCount() const
{
    return itemTree->topLevelCount();
}

QString TItemTree::IdAt(const QPoint &pos, bool *found) const
{
    const ItemNodeData *data = nodeData(itemTree->nodeAt(pos));
    // found tells an empty area from a row whose id is empty, as both return an empty string.
    if (found)
        *found = data != nullptr;
    return data ? data->id : QString();
}

void TItemTree::forgetNode(const VirtualNode *node)
{
    if (node == m_hoverNode)
        m_hoverNode = nullptr;
    if (node == m_previewNode)
        m_previewNode = nullptr;
}

void TItemTree::RemoveItemNode(const QString &id)
{
    VirtualNode *node = FindItemNode(id);
    if (!node)
        return;
    // Has to come before deleteNode: afterwards the pointers would refer to a deleted row, and
    // ItemMouseMove would pass one to repaintNode.
    forgetNode(node);
    itemTree->deleteNode(node);
}

void TItemTree::PictureReady(const QString &id)
{
    // The row may have been removed while its picture was on the way; then nothing is done.
    // Otherwise the repaint lets DrawItemRow load the picture.
    if (VirtualNode *node = FindItemNode(id))
        itemTree->repaintNode(node);
}

qint64 TItemTree::WholeNumber(double value)
{
    if (!std::isfinite(value))
        return 0;
    const double rounded = std::round(value); // halves away from zero
    // 9.2e18 lies just under the qint64 limit of about 9.223e18, so the cast below only sees
    // values that fit. NaN and the infinities have already become 0.
    if (rounded >= 9.2e18)
        return std::numeric_limits<qint64>::max();
    if (rounded <= -9.2e18)
        return std::numeric_limits<qint64>::min();
    return qint64(rounded);
}

// Reads the text in the C locale, whatever the user's settings: " 12.50 " gives 13, while "12,5"
// or a text that is not a number gives 0.
qint64 TItemTree::WholeNumber(const QString &text)
{
    // Made once: building a locale with its own options at every call was
    // most of the cost of a comparison.
    static const QLocale c = [] {
        QLocale locale = QLocale::c();
        locale.setNumberOptions(QLocale::RejectGroupSeparator); // "12,5" is not a number here
        return locale;
    }();
    bool ok = false;
    const double value = c.toDouble(text.trimmed(), &ok);
    return ok ? WholeNumber(value) : 0;
}

// Each key is reduced to a whole number, so fractions do not count in the order: prices "12.10"
// and "12.40" both become 12 and compare equal.
qint64 TItemTree::SortValue(const Item &record, ItemSortKey key)
{
    switch (key) {
    case SortByCredit:
        return record.seller_credit_score;
    case SortByPrice:
        return WholeNumber(record.price);
    case SortByVolume:
        return record.volume;
    case SortByCashback:
        return WholeNumber(record.cashback);
    }
    return 0; // any other key: every row compares equal
}

// The result refers to the record found, not to a copy, so it is to be used before the page's
// items change.
const Item &TItemTree::recordOf(const VirtualNode *node) const
{
    // A row without a record compares as an empty record: empty text, zero numbers.
    static const Item empty;
    const ItemNodeData *data = nodeData(node);
    const Item *found = data ? m_common.pages().items().findFirst(data->id) : nullptr; // indexed look-up
    return found ? *found : empty;
}

// Works with the key of the latest SortItems call and looks both records up anew at each
// comparison.
int TItemTree::CompareItems(const VirtualNode *a, const VirtualNode *b) const
{
    return ClampedDifference(SortValue(recordOf(a), m_sortKey), SortValue(recordOf(b), m_sortKey));
}

void TItemTree::SortItems(ItemSortKey key, bool ascending)
{
    m_sortKey = key;
    // Each row's value is worked out once (one look-up, one reading of a
    // number) and kept with the row while it is sorted; comparing the kept
    // values orders the rows exactly as CompareItems does.
    for (int i = 0; i < itemTree->topLevelCount(); ++i) {
        VirtualNode *node = itemTree->topLevelNode(i);
        if (ItemNodeData *data = nodeData(node))
            data->sortValue = SortValue(recordOf(node), key);
    }
    // The comparator reads only the kept values, so the loop above has to run first; the direction
    // is left to the tree.
    itemTree->sortChildren(
        nullptr,
        [](const VirtualNode *a, const VirtualNode *b) {
            const ItemNodeData *da = nodeData(a);
            const ItemNodeData *db = nodeData(b);
            return ClampedDifference(da ? da->sortValue : 0, db ? db->sortValue : 0);
        },
        ascending);
    itemTree->viewport()->update();
}

// A press does one of three things: it opens the item's address, switches its favourite state, or
// selects the row; a press on a button does not select. The mouse button and the modifiers make no
// difference.
void TItemTree::ItemMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)
{
    Q_UNUSED(button);
    Q_UNUSED(shift);
    VirtualNode *node = itemTree->nodeAt(QPoint(x, y));
    const ItemNodeData *data = nodeData(node);
    if (!data)
        return;
    const QString id = data->id; // the row may go away below
    Item record;
    m_common.pages().findItem(id, record);

    // Zones are measured from the row's own top: with that top at 168, a press at y 205 gives 37.
    const int rowY = y - itemTree->displayRect(node).top();
    m_pressedOpen = inOpenZone(x, rowY);
    m_pressedFavourite = inFavouriteZone(x, rowY);

    if (m_pressedOpen) {
        if (!record.click_url.isEmpty())
            openAddress(record.click_url);
    } else if (m_pressedFavourite) {
        // A listed item loses its row, its page entry and its favourite together. After
        // RemoveItemNode only the copied id may be used, because node and data refer to the
        // deleted row.
        if (m_common.pages().hasPageId(id)) {
            RemoveItemNode(id);
            m_common.pages().removeItem(id);
            m_common.favourites().remove(id);
        } else {
            m_common.favourites().add(id);
        }
        // Blocks the calling thread for 200 ms; with an empty Pause the wait is skipped.
        if (Pause)
            Pause(200);
    } else {
        itemTree->setSelected(node);
    }
}

void TItemTree::ItemMouseMove(int x, int y)
{
    VirtualNode *node = itemTree->nodeAt(QPoint(x, y));
    if (!node)
        return; // empty list area: the hover look and the preview stay as they are
    const int rowY = y - itemTree->displayRect(node).top();
    m_hoverOpen = inOpenZone(x, rowY);
    m_hoverFavourite = inFavouriteZone(x, rowY);

    if (m_preview) {
        if (inPictureZone(x, rowY)) {
            // The window is placed only when the mouse enters another row's picture, so it does
            // not follow moves within one; coming back to the same row shows it where it stood.
            // Its top goes 221 pixels above the cursor: a cursor at screen y 500 puts it at 279.
            if (node != m_previewNode) {
                const QPoint cursor = CursorPos ? CursorPos() : QCursor::pos();
                m_preview->move(m_common.pages().previewLeft(), cursor.y() - 221);
                m_previewNode = node;
            }
            if (m_preview->isHidden())
                m_preview->show();
            // Asked for on every move over the picture, not only on a change of row, so a picture
            // not ready at first gets another try.
            if (const ItemNodeData *data = nodeData(node))
                m_preview->LoadPreview(data->id);
        } else {
            m_preview->hide();
        }
    }

    itemTree->repaintNode(node);
    // The row the mouse left is repainted too, or it would keep its hover look; m_hoverNode still
    // names that row here and is therefore replaced last.
    if (m_hoverNode && m_hoverNode != node)
        itemTree->repaintNode(m_hoverNode);
    m_hoverNode = node;
}

void TItemTree::DrawItemRow(QPainter &painter, VirtualNode *node, const QRect &rect, bool selected)
{
    ItemNodeData *data = nodeData(node);
    if (!data)
        return;
    const QPoint origin = rect.topLeft();
    auto at = [&origin](int x, int y) { return origin + QPoint(x, y); };
    auto drawPicture = [&painter](const QPoint &p, const QImage &picture) {
        if (!picture.isNull())
            painter.drawImage(p, picture);
    };

    const bool listed = m_common.pages().hasPageId(data->id);
    auto drawButtons = [&] {
        drawPicture(at(600, 31), m_open);
        drawPicture(at(600, 57), listed ? m_favDel : m_favAdd);
    };
    drawButtons();
    if (selected) {
        if (!m_treedown.isNull())
            painter.drawImage(rect, m_treedown);
        drawButtons();
    }
    if (node == m_hoverNode) {
        if (m_hoverOpen)
            drawPicture(at(600, 31), m_openHover);
        if (m_hoverFavourite)
            drawPicture(at(600, 57), listed ? m_favDelHover : m_favAddHover);
        // The pressed look is shown once: its flag is cleared as soon as it has been drawn, so the
        // next painting falls back to the hover look.
        if (m_pressedOpen) {
            drawPicture(at(600, 31), m_openPressed);
            m_pressedOpen = false;
        }
        if (m_pressedFavourite) {
            drawPicture(at(600, 57), listed ? m_favDelPressed : m_favAddPressed);
            m_pressedFavourite = false;
        }
    }

    // A row that cannot be painted stops here; the other rows are not affected.
    try {
        // Without a record the row keeps only its buttons and the selection background.
        Item *record = m_common.pages().items().findFirst(data->id);
        if (!record)
            return;

        if (record->picture) {
            // The row keeps only what it draws: the picture decoded straight to
            // 80 x 80. The memory budget may empty it again once many other rows
            // have been drawn; it is then read again from its file.
            QImage &picture = *record->picture;
            // Read when not loaded yet, or when the image has been emptied since. A load that
            // returns false leaves picture_loaded false, so the next painting tries again.
            if (!data->picture_loaded || picture.isNull())
                data->picture_loaded = m_common.pictureCache().loadItemPicture(data->id, picture, QSize(ThumbnailSide, ThumbnailSide));
            if (!picture.isNull()) {
                painter.drawImage(QRect(at(1, 1), QSize(ThumbnailSide, ThumbnailSide)), picture);
                m_common.pictureCache().memory().used(data->id, record->picture);
            }
        }

        const QFont text = ListFont(ListTextPixels);
        const QFont large = ListFont(ListLargePixels, true);
        const QFontMetrics textMetrics(text);

        painter.setFont(text);
        painter.setPen(QColor(37, 61, 223));
        if (textMetrics.horizontalAdvance(record->title) <= TitleWidth) {
            DrawTextAt(painter, at(85, 5), record->title);
        } else {
            // Blanks around the cut are trimmed, so a second line does not start indented from x
            // 85.
            const auto [line1, line2] = splitTitle(
                record->title, TitleWidth, [&textMetrics](QChar c) { return textMetrics.horizontalAdvance(c); });
            DrawTextAt(painter, at(85, 5), TrimTitleLine(line1));
            DrawTextAt(painter, at(85, 25), TrimTitleLine(line2));
        }

        const QString shopkeeper = QStringLiteral("掌柜：");
        painter.setPen(Qt::black);
        DrawTextAt(painter, at(85, 50), shopkeeper);
        painter.setPen(QColor(255, 20, 20));
        // The nick follows the label directly: its x is 85 plus the label's width in the small
        // font, which is still set here.
        DrawTextAt(painter, at(85 + textMetrics.horizontalAdvance(shopkeeper), 50), record->nick);

        painter.setPen(Qt::black);
        DrawTextAt(painter, at(304, 10), QStringLiteral("淘宝价："));
        painter.setFont(large);
        painter.setPen(QColor(9, 139, 200));
        DrawTextAt(painter, at(349, 5), record->price);

        painter.setFont(text);
        painter.setPen(Qt::black);
        DrawTextAt(painter, at(304, 50), QStringLiteral("信  誉："));
        drawPicture(at(349, 47), m_common.pictureCache().findCreditIcon(record->seller_credit_score));

        DrawTextAt(painter, at(460, 50), QStringLiteral("30天销售记录："));
        painter.setFont(large);
        painter.setPen(QColor(249, 59, 39));
        DrawTextAt(painter, at(540, 45), QString::number(record->volume));

        // Columns count from 0, so the separator ends at rect.width() - 1, the last one inside the
        // row.
        painter.setPen(QPen(QColor(168, 168, 168), 1));
        painter.drawLine(at(0, 83), at(rect.width() - 1, 83));
    } catch (...) {
    }
}
