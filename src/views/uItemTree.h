#pragma once

// TItemTree: the item list. It wraps the list control itemTree, paints its
// 84-pixel rows from the item records, handles the row buttons and the
// picture preview, and reorders the rows for the sort buttons. A row holds only
// its item's id; the record stays in the page stores' items.

#include "virtual_draw_tree.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QPoint>
#include <QRect>
#include <QString>
#include <functional>

class QPainter;
class AppServices;
struct Item;
class Tfrm_imgframe;

enum ItemSortKey { SortByCredit = 0, SortByPrice, SortByVolume, SortByCashback };

struct ItemNodeData : VirtualNodeData
{
    QString id;                  // the item's num_iid
    bool picture_loaded = false; // true while the record's picture holds what was read from the cache file
    qint64 sortValue = 0;        // the row's value under the key of the sort in progress
};

class TItemTree : public QObject
{
    Q_OBJECT
public:
    static constexpr int RowHeight = 84;
    static constexpr int TitleWidth = 192;
    static constexpr int ThumbnailSide = 80; // the row's picture area

    // Reads the button pictures from common.skin(); sets up the control's row
    // height, painting, mouse movement and comparison.
    TItemTree(VirtualDrawTree *tree, AppServices &common, Tfrm_imgframe *preview, QObject *parent = nullptr);
    ~TItemTree() override;

    VirtualDrawTree *itemTree;

    void AddItemNode(const QString &id);
    // Releases every record of the page stores' items, then all rows.
    void ClearItems();
    void RemoveItemNode(const QString &id);
    void SortItems(ItemSortKey key, bool ascending);

    // x, y in the list's client (viewport) coordinates. Exceptions from the
    // favourites store propagate to the caller.
    void ItemMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void ItemMouseMove(int x, int y);

    void DrawItemRow(QPainter &painter, VirtualNode *node, const QRect &rect, bool selected);
    int CompareItems(const VirtualNode *a, const VirtualNode *b) const;

    // The id of the row at a viewport point; empty with *found false when none.
    QString IdAt(const QPoint &pos, bool *found = nullptr) const;
    int rowCount() const;
    VirtualNode *FindItemNode(const QString &id) const; // first row with the id

    VirtualNode *HoverNode() const { return m_hoverNode; }
    VirtualNode *PreviewNode() const { return m_previewNode; }
    bool HoverOpen() const { return m_hoverOpen; }
    bool HoverFavourite() const { return m_hoverFavourite; }
    bool PressedOpen() const { return m_pressedOpen; }
    bool PressedFavourite() const { return m_pressedFavourite; }
    ItemSortKey SortKey() const { return m_sortKey; }

    // The pause after a favourite press; tests replace it to record the wait.
    std::function<void(int ms)> Pause;
    // The mouse cursor's screen position; QCursor::pos() unless replaced.
    std::function<QPoint()> CursorPos;

    // Reads text as a decimal number (0 when it is not one) rounded half away from zero.
    static qint64 WholeNumber(const QString &text);
    static qint64 WholeNumber(double value);
    // What CompareItems compares for a key: the credit, the whole price, the
    // volume or the whole cashback; 0 for any other key.
    static qint64 SortValue(const Item &record, ItemSortKey key);

public slots:
    // A picture worker finished the cache file of id.
    void PictureReady(const QString &id);

private:
    QPointer<VirtualDrawTree> m_treeGuard; // the control may be destroyed first
    void forgetNode(const VirtualNode *node);
    const Item &recordOf(const VirtualNode *node) const;
    static ItemNodeData *nodeData(const VirtualNode *node);
    static bool inOpenZone(int x, int y) { return x >= 601 && x <= 659 && y >= 32 && y <= 52; }
    static bool inFavouriteZone(int x, int y) { return x >= 601 && x <= 659 && y >= 58 && y <= 78; }
    static bool inPictureZone(int x, int y) { return x >= 2 && x <= 80 && y >= 2 && y <= 80; }

    AppServices &m_common;
    Tfrm_imgframe *m_preview;
    VirtualNode *m_hoverNode = nullptr;
    VirtualNode *m_previewNode = nullptr;
    bool m_hoverOpen = false;
    bool m_hoverFavourite = false;
    bool m_pressedOpen = false;
    bool m_pressedFavourite = false;
    ItemSortKey m_sortKey = SortByCredit;

    QImage m_treedown;
    QImage m_open, m_openHover, m_openPressed;       // "2", "2_1", "2_2"
    QImage m_favAdd, m_favAddHover, m_favAddPressed; // "3", "3_1", "3_2"
    QImage m_favDel, m_favDelHover, m_favDelPressed; // "4", "4_1", "4_2"
};
