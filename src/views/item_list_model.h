#pragma once

// ItemListModel: the rows of the item list, one per item of the page on show
// (or per listed favourite), in the order they were added or last sorted. A row
// holds only its item's id; the record stays in the page stores' item list and is looked
// up by that id whenever the row needs it. The model holds each row's picture,
// decoded to the row's size by the picture loader, within the picture memory
// budget; the row delegate paints from the roles below only.

#include "skin/skin_reading.h"

#include <QAbstractListModel>
#include <QImage>
#include <QPointer>
#include <QString>
#include <memory>
#include <vector>

namespace mirelo {

class AppServices;
struct Item;
class PriceMemory;
struct PriceSummary;

enum ItemSortKey { SortByCredit = 0, SortByPrice, SortByVolume, SortByCashback };

class ItemListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        HasRecordRole,  // bool: the page stores hold the row's record
        PictureRole,    // QImage: the row's picture, else the placeholder; null when the item has none
        TitleRole,
        NickRole,
        PriceRole,      // the stored text
        VolumeRole,     // int
        CreditIconRole, // QImage: the seller credit icon, null when there is none
        ListedRole,     // bool: the row is a listed favourite
        PriceMarkRole,  // QString: the price memory's mark ("历史最低", "降价 ¥x", "已下架"), else empty
        PriceNoteRole,  // QString: a listed favourite's price when saved and last seen, else empty
        PriceDropRole,  // bool: the mark tells good news (a new low, a drop)
    };

    // Reads the placeholder from the services' skin, or leaves it to setPlaceholder.
    explicit ItemListModel(AppServices &services, QObject *parent = nullptr,
                           SkinReading reading = SkinReading::AtCreation);

    // The skin entry of the placeholder, and the placeholder once read (null:
    // the picture area of a row without its picture stays unpainted).
    static QString placeholderEntry();
    void setPlaceholder(const QImage &picture) { m_placeholder = picture; }

    // What the rows say about prices comes from this memory's summaries,
    // which it keeps in memory: painting a row asks nothing of its file.
    void setPriceMemory(const PriceMemory *memory);
    // The memory's summaries of these items changed: their rows repaint.
    void pricesChanged(const QStringList &ids);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    // Display and accessible text: the title, the price and the shop.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    // The header is never shown; it names nothing, not even a column number.
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void addItem(const QString &id);
    // Between these, added rows are held back and then announced at once, as
    // one insertion: a page's 40 rows cost the view one layout, not 40.
    void beginAddingRows();
    void endAddingRows();
    // Removes the rows only; the records are the caller's (see ItemListView::clearItems).
    void clear();
    // Removes the first row with the id; nothing when there is none.
    void removeItem(const QString &id);
    // Row of the first row with the id, or -1.
    int rowOf(const QString &id) const;
    QString idAt(int row) const;
    // The record of a row, or nullptr when the page stores hold none for its id.
    const Item *recordAt(int row) const;
    Item *recordAt(int row);

    // The row holds its own picture (not the placeholder).
    bool hasPicture(int row) const;

    // The picture loader's picture of id, for the rows with that id, which
    // repaint; nothing when no row has it.
    void setPicture(const QString &id, const QImage &picture);
    // The pictures of these ids are in the cache, not decoded: a row asks for
    // its picture (pictureWanted) when it is painted.
    void setPicturesStored(const QStringList &ids);

    // Reorders the rows by key. Stable in both directions: rows that compare
    // equal keep their present order. Later rows are appended unsorted.
    void sortItems(ItemSortKey key, bool ascending);
    ItemSortKey sortKey() const { return m_sortKey; }
    // Negative when row a comes first in ascending order under the current key.
    int compareRows(int a, int b) const;

    // Reads text as a decimal number (0 when it is not one) rounded half away from zero.
    static qint64 wholeNumber(const QString &text);
    static qint64 wholeNumber(double value);
    // What the rows are compared by under a key; 0 for any other key.
    static qint64 sortValue(const Item &record, ItemSortKey key);

signals:
    // A row was painted whose picture is in the cache but not held (never
    // decoded, or emptied by the memory budget): it is wanted now.
    void pictureWanted(const QString &id) const;

private:
    struct Row
    {
        QString id;                      // the item's num_iid
        std::shared_ptr<QImage> picture; // none until the loader hands it over
        bool stored = false;             // in the cache, not decoded
        mutable bool wanted = false;     // asked for, not yet back
    };
    QVariant pictureOf(const Row &row) const;
    QVariant priceData(int row, int role) const;
    const Item &recordOrEmpty(int row) const;

    AppServices &m_services;
    std::vector<Row> m_rows;
    std::vector<Row> m_heldRows; // added while adding rows in one go
    bool m_holdingRows = false;
    ItemSortKey m_sortKey = SortByCredit;
    QImage m_placeholder; // the skin's "loadimg", read once
    QPointer<const PriceMemory> m_prices; // gone with the browse controller
};

} // namespace mirelo
