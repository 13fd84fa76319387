#include "views/item_list_model.h"

#include "common/app_services.h"
#include "skin/skin_archive.h"

#include <QLocale>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace mirelo {

namespace {

// a - b as an int, held at the int range; never overflows, so its sign is
// always the order of a and b.
int clampedDifference(qint64 a, qint64 b)
{
    if (a == b)
        return 0;
    constexpr qint64 intMax = std::numeric_limits<int>::max();
    constexpr qint64 intMin = std::numeric_limits<int>::min();
    if (a > b)
        return (b >= 0 || a < std::numeric_limits<qint64>::max() + b) ? int(std::min(a - b, intMax)) : int(intMax);
    return (a >= 0 || b < std::numeric_limits<qint64>::max() + a) ? int(std::max(a - b, intMin)) : int(intMin);
}

} // namespace

ItemListModel::ItemListModel(AppServices &services, QObject *parent, SkinReading reading)
    : QAbstractListModel(parent)
    , m_services(services)
{
    if (reading == SkinReading::AtCreation && !m_services.skin().readPictureEntry(placeholderEntry(), m_placeholder))
        m_placeholder = QImage(); // no placeholder: the picture area stays unpainted
}

QString ItemListModel::placeholderEntry()
{
    return QStringLiteral("loadimg.jpg");
}

int ItemListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ItemListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const int row = index.row();
    switch (role) {
    case IdRole:
        return m_rows[size_t(row)].id;
    case PictureRole:
        return recordAt(row) ? pictureOf(m_rows[size_t(row)]) : QVariant();
    case HasRecordRole:
        return recordAt(row) != nullptr;
    case TitleRole:
    case NickRole:
    case PriceRole:
    case VolumeRole:
    case CreditIconRole: {
        const Item *record = recordAt(row);
        if (!record)
            return {};
        if (role == TitleRole)
            return record->title;
        if (role == NickRole)
            return record->nick;
        if (role == PriceRole)
            return record->price;
        if (role == VolumeRole)
            return record->volume;
        return m_services.pictureCache().findCreditIcon(record->seller_credit_score);
    }
    case ListedRole:
        return m_services.pages().hasPageId(m_rows[size_t(row)].id);
    case PriceMarkRole:
    case PriceNoteRole:
    case PriceDropRole:
    case Qt::ToolTipRole:
        return priceData(row, role);
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: {
        const Item *record = recordAt(row);
        if (!record)
            return QString();
        return QStringLiteral("%1, %2, %3").arg(record->title, record->price, record->nick);
    }
    default:
        return {};
    }
}

void ItemListModel::addItem(const QString &id)
{
    if (m_holdingRows) {
        m_heldRows.push_back(Row{id, nullptr, false, false});
        return;
    }
    const int row = int(m_rows.size());
    beginInsertRows(QModelIndex(), row, row);
    m_rows.push_back(Row{id, nullptr, false, false});
    endInsertRows();
}

void ItemListModel::beginAddingRows()
{
    m_holdingRows = true;
}

void ItemListModel::endAddingRows()
{
    m_holdingRows = false;
    if (m_heldRows.empty())
        return;
    const int first = int(m_rows.size());
    beginInsertRows(QModelIndex(), first, first + int(m_heldRows.size()) - 1);
    m_rows.insert(m_rows.end(), std::make_move_iterator(m_heldRows.begin()), std::make_move_iterator(m_heldRows.end()));
    m_heldRows.clear();
    endInsertRows();
}

void ItemListModel::clear()
{
    beginResetModel();
    m_rows.clear();
    m_heldRows.clear();
    endResetModel();
}

int ItemListModel::rowOf(const QString &id) const
{
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].id == id)
            return int(i);
    }
    return -1;
}

void ItemListModel::removeItem(const QString &id)
{
    const int row = rowOf(id);
    if (row < 0)
        return;
    beginRemoveRows(QModelIndex(), row, row);
    m_rows.erase(m_rows.begin() + row);
    endRemoveRows();
}

QString ItemListModel::idAt(int row) const
{
    return row >= 0 && row < int(m_rows.size()) ? m_rows[size_t(row)].id : QString();
}

const Item *ItemListModel::recordAt(int row) const
{
    if (row < 0 || row >= int(m_rows.size()))
        return nullptr;
    return std::as_const(m_services.pages().items()).findFirst(m_rows[size_t(row)].id); // indexed look-up
}

Item *ItemListModel::recordAt(int row)
{
    if (row < 0 || row >= int(m_rows.size()))
        return nullptr;
    return m_services.pages().items().findFirst(m_rows[size_t(row)].id);
}

bool ItemListModel::hasPicture(int row) const
{
    if (row < 0 || row >= int(m_rows.size()))
        return false;
    const Row &r = m_rows[size_t(row)];
    return r.picture && !r.picture->isNull();
}

// Asking for a row's picture is drawing it: the memory budget keeps the
// pictures drawn last and empties the others, which are asked for again
// when their rows are drawn next.
QVariant ItemListModel::pictureOf(const Row &row) const
{
    const Item *record = m_services.pages().items().findFirst(row.id);
    if (record && !record->picture)
        return QImage(); // an item without a picture address has no picture area
    if (row.picture && !row.picture->isNull()) {
        m_services.pictureCache().memory().used(row.id, row.picture);
        return *row.picture;
    }
    if ((row.picture || row.stored) && !row.wanted) {
        // It is in the cache: decoded later, or emptied by the budget.
        row.wanted = true;
        const QString id = row.id;
        QMetaObject::invokeMethod(
            const_cast<ItemListModel *>(this), [this, id] { emit pictureWanted(id); }, Qt::QueuedConnection);
    }
    return m_placeholder;
}

void ItemListModel::setPicturesStored(const QStringList &ids)
{
    const QSet<QString> stored(ids.cbegin(), ids.cend());
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (stored.contains(m_rows[i].id))
            m_rows[i].stored = true;
    }
    // Rows in view ask for their pictures at their next painting.
    if (!m_rows.empty())
        emit dataChanged(index(0), index(int(m_rows.size()) - 1), {PictureRole});
}

void ItemListModel::setPicture(const QString &id, const QImage &picture)
{
    for (size_t i = 0; i < m_rows.size(); ++i) {
        Row &row = m_rows[i];
        if (row.id != id)
            continue;
        row.picture = std::make_shared<QImage>(picture);
        row.stored = true;
        row.wanted = false;
        m_services.pictureCache().memory().used(id, row.picture);
        const QModelIndex at = index(int(i));
        emit dataChanged(at, at, {PictureRole});
    }
}

qint64 ItemListModel::wholeNumber(double value)
{
    if (!std::isfinite(value))
        return 0;
    const double rounded = std::round(value); // halves away from zero
    if (rounded >= 9.2e18)
        return std::numeric_limits<qint64>::max();
    if (rounded <= -9.2e18)
        return std::numeric_limits<qint64>::min();
    return qint64(rounded);
}

qint64 ItemListModel::wholeNumber(const QString &text)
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
    return ok ? wholeNumber(value) : 0;
}

qint64 ItemListModel::sortValue(const Item &record, ItemSortKey key)
{
    switch (key) {
    case SortByCredit:
        return record.seller_credit_score;
    case SortByPrice:
        return wholeNumber(record.price);
    case SortByVolume:
        return record.volume;
    case SortByCashback:
        return wholeNumber(record.cashback);
    }
    return 0; // any other key: every row compares equal
}

const Item &ItemListModel::recordOrEmpty(int row) const
{
    // A row without a record compares as an empty record: empty text, zero numbers.
    static const Item empty;
    const Item *found = recordAt(row);
    return found ? *found : empty;
}

int ItemListModel::compareRows(int a, int b) const
{
    return clampedDifference(sortValue(recordOrEmpty(a), m_sortKey), sortValue(recordOrEmpty(b), m_sortKey));
}

void ItemListModel::sortItems(ItemSortKey key, bool ascending)
{
    m_sortKey = key;
    // Each row's value is worked out once (one look-up, one reading of a
    // number) and the rows are ordered by these values, exactly as
    // compareRows orders them.
    const size_t n = m_rows.size();
    std::vector<qint64> values(n);
    for (size_t i = 0; i < n; ++i)
        values[i] = sortValue(recordOrEmpty(int(i)), key);
    std::vector<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    // Descending is not the reverse of ascending: that would swap equal rows.
    if (ascending)
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return values[size_t(a)] < values[size_t(b)]; });
    else
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return values[size_t(a)] > values[size_t(b)]; });

    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<Row> sorted;
    sorted.reserve(n);
    std::vector<int> newRowOf(n);
    for (size_t i = 0; i < n; ++i) {
        sorted.push_back(std::move(m_rows[size_t(order[i])]));
        newRowOf[size_t(order[i])] = int(i);
    }
    m_rows = std::move(sorted);
    // Selection, hover and current row follow their items.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex &old : before)
        after << index(newRowOf[size_t(old.row())]);
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

QVariant ItemListModel::headerData(int, Qt::Orientation, int) const
{
    return {};
}

} // namespace mirelo
