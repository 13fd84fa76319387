#pragma once

// ItemListModel: the rows of the item list, one per item of the page on show
// (or per listed favourite), in the order they were added or last sorted. A row
// holds only its item's id; the record stays in the page stores' item list and is looked
// up by that id whenever the row needs it.

#include <QAbstractListModel>
#include <QString>
#include <vector>

class AppServices;
struct Item;

enum ItemSortKey { SortByCredit = 0, SortByPrice, SortByVolume, SortByCashback };

class ItemListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { IdRole = Qt::UserRole + 1 };

    explicit ItemListModel(AppServices &common, QObject *parent = nullptr);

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

    // True once the row's picture was read from its cache file.
    bool isPictureLoaded(int row) const;
    void setPictureLoaded(int row, bool loaded);

    // A picture worker finished the cache file of id: the first row with it repaints.
    void pictureReady(const QString &id);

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

private:
    struct Row
    {
        QString id;                 // the item's num_iid
        bool pictureLoaded = false;
    };
    const Item &recordOrEmpty(int row) const;

    AppServices &m_common;
    std::vector<Row> m_rows;
    std::vector<Row> m_heldRows; // added while adding rows in one go
    bool m_holdingRows = false;
    ItemSortKey m_sortKey = SortByCredit;
};
