// What the item list's rows say about prices, from the price memory's
// summaries held in memory.

#include "views/item_list_model.h"

#include "client/answer_reader.h"
#include "common/app_services.h"
#include "common/price_memory.h"

#include <QSet>

namespace mirelo {

namespace {

// Fixed notation with two decimals, so 10.5 reads "10.50".
QString money(double value)
{
    return QString::number(value, 'f', 2);
}

} // namespace

// Announces no change: rows already painted keep their old marks until they repaint.
void ItemListModel::setPriceMemory(const PriceMemory *memory)
{
    m_prices = memory;
}

void ItemListModel::pricesChanged(const QStringList &ids)
{
    if (m_rows.empty())
        return;
    // As a set, repeated ids cost nothing extra, and every row that shares a changed id is
    // announced.
    const QSet<QString> changed(ids.cbegin(), ids.cend());
    for (size_t row = 0; row < m_rows.size(); ++row) {
        if (!changed.contains(m_rows[row].id))
            continue;
        const QModelIndex at = index(int(row));
        // These are the roles priceData answers; one added there belongs here too, or its rows
        // stay stale.
        emit dataChanged(at, at, {PriceMarkRole, PriceNoteRole, PriceDropRole, Qt::ToolTipRole});
    }
}

QVariant ItemListModel::priceData(int row, int role) const
{
    const Item *record = recordAt(row);
    const PriceSummary *summary = m_prices && record ? m_prices->summary(record->num_iid) : nullptr;
    // Without a summary each role keeps its type: false for the drop flag, empty text for the
    // rest.
    if (!summary)
        return role == PriceDropRole ? QVariant(false) : QVariant(QString());
    const bool listed = m_services.pages().hasPageId(record->num_iid);

    QString mark;
    bool good = false;
    // For a listed favourite the record's price is the saved one, compared with the last seen; a
    // gone item gets no drop mark. Saved at 100 and last seen at 89.5, it is marked "降价 ¥10.50".
    if (listed) {
        const double saved = readReal(record->price);
        const double last = readReal(summary->lastPrice);
        if (summary->gone) {
            mark = tr("已下架");
        } else if (summary->known() && last < saved) {
            mark = tr("降价 ¥%1").arg(money(saved - last));
            good = true;
        }
    } else if (summary->belowEarlierLowest && readReal(summary->lastPrice) == readReal(record->price)) {
        // The row shows the price that is the lowest yet.
        mark = tr("历史最低");
        good = true;
    }

    switch (role) {
    case PriceMarkRole:
        return mark;
    case PriceDropRole:
        return good;
    case PriceNoteRole:
        if (!listed || !summary->known())
            return QString();
        return tr("收藏 ¥%1").arg(record->price) + QLatin1Char('\n') +
               tr("%1 ¥%2").arg(QLocale::c().toString(summary->lastDay, QStringLiteral("MM-dd")), summary->lastPrice);
    case Qt::ToolTipRole:
        // Empty text makes the view's tooltip fall back to its general hint alone.
        if (!summary->known())
            return QString();
        return tr("最低 ¥%1（%2）").arg(summary->lowestPrice, summary->lowestDay.toString(Qt::ISODate)) + QLatin1Char('\n') +
               tr("最高 ¥%1（%2）").arg(summary->highestPrice, summary->highestDay.toString(Qt::ISODate));
    default:
        return {};
    }
}

} // namespace mirelo
