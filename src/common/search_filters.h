#pragma once

// SearchFilters: the order of the results and the user's bounds on an item
// search (price range, lowest seller credit, lowest commission rate). Each
// bound left unset sends the value every search has always sent, so a search
// without filters in the default order is the same request as ever.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace mirelo {

// The platform's order of the whole result, not of the page on show.
enum class SearchOrder { Default, PriceAscending, PriceDescending, CreditDescending, CreditAscending, VolumeDescending };

// The request's "sort" value; the default order sends credit_desc.
QString sortValueOf(SearchOrder order);
// The order of a sort value (credit_desc gives CreditDescending); none for other texts.
std::optional<SearchOrder> searchOrderOf(const QString &sortValue);
// The sort values a user may ask for by name (the command-line tool).
QStringList searchOrderNames();

// Seller credit levels 1 ("1heart") to 20 ("5goldencrown").
constexpr int LowestCreditLevel = 1;
constexpr int HighestCreditLevel = 20;
QString creditLevelName(int level); // empty outside 1..20
int creditLevelFromName(const QString &name); // 0 when the text is no level
QString creditLevelLabel(int level); // as the shopper reads it: "3钻"

// Money as the user writes it: yuan with at most two decimals.
QString yuanText(qint64 cents); // "12", "12.5", "12.05"
// Reads yuan; on failure returns false with a message saying what is wrong.
bool readYuan(const QString &text, qint64 *cents, QString *problem);
// A percentage with at most two decimals as hundredths of a percent (12.5 gives 1250).
bool readPercent(const QString &text, int *hundredths, QString *problem);
QString percentText(int hundredths); // "12.5"

struct SearchFilters
{
    // The values a search sends when a bound is not set.
    static constexpr qint64 DefaultMinPriceCents = 100;       // start_price=1
    static constexpr qint64 DefaultMaxPriceCents = 50000000;  // end_price=500000
    static constexpr qint64 HighestPriceCents = 99999999999;  // 999999999.99 yuan
    static constexpr int DefaultMinCommissionRate = 1000;     // start_commissionRate=1000 (10.00 %)
    static constexpr int MaxCommissionRate = 9500;            // end_commissionRate=9500 (95.00 %)

    SearchOrder order = SearchOrder::Default;
    qint64 minPriceCents = -1; // -1: not set
    qint64 maxPriceCents = -1;
    int minCreditLevel = 0;    // 0: not set
    int minCommissionRate = -1; // hundredths of a percent; -1: not set

    // Some bound is set (the order does not count).
    bool hasBounds() const;
    void clearBounds();

    // What goes into the request.
    QString sortValue() const { return sortValueOf(order); }
    QString startPrice() const;
    QString endPrice() const;
    QString startCredit() const;
    QString startCommissionRate() const;

    // Why these bounds cannot be sent (a lowest price above the highest, a
    // rate above the highest the platform takes); empty when they can.
    QString problem() const;

    // Short text of the bounds set, for the window ("10–50 元, ≥ 3diamond ..."), empty with none.
    QString summary() const;

    // The bounds as the file keeps them (the order is not kept), and back;
    // values that do not read are left unset.
    QByteArray boundsText() const;
    static SearchFilters fromBoundsText(const QByteArray &text);

    bool operator==(const SearchFilters &other) const = default;
};

} // namespace mirelo
