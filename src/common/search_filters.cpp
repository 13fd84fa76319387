/*
 * Converts an item search's bounds between three forms: integers held in SearchFilters (hundredths
 * of a yuan or of a percent, credit levels), the text sent in the request, and the text a user
 * types or reads. The free functions do the parsing and formatting, and the SearchFilters methods
 * build on them, adding the default for an unset bound. problem() checks the bounds against each
 * other and against the limits, and fromBoundsText() runs it on what it has read. The tables for
 * sort values and credit names are constant, so calls share no changing state.
 */
#include "common/search_filters.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace mirelo {

namespace {

// Pairs an order with its sort value. Lookups take the first match, so the position in the table
// decides which order a repeated sort value gives back.
struct OrderName
{
    SearchOrder order;
    const char *sortValue;
};

// The default order is listed last: credit_desc names "credit, highest first".
const OrderName OrderNames[] = {
    {SearchOrder::PriceAscending, "price_asc"},   {SearchOrder::PriceDescending, "price_desc"},
    {SearchOrder::CreditDescending, "credit_desc"}, {SearchOrder::CreditAscending, "credit_asc"},
    {SearchOrder::VolumeDescending, "volume_desc"}, {SearchOrder::Default, "credit_desc"},
};

// Each kind spans five levels, so (level - 1) / 5 is the index: levels 1 to 5 are heart, 16 to 20
// goldencrown.
const char *const CreditKinds[] = {"heart", "diamond", "crown", "goldencrown"};

// Plain decimal text: digits, then at most two decimals.
bool readHundredths(const QString &text, qint64 highest, qint64 *value)
{
    // At most 12 digits keep toLongLong() within range. "12." is accepted, while ".5", signs and
    // empty text are not.
    static const QRegularExpression form(QStringLiteral("^([0-9]{1,12})(?:\\.([0-9]{0,2}))?$"));
    const QRegularExpressionMatch match = form.match(text.trimmed());
    if (!match.hasMatch())
        return false;
    QString fraction = match.captured(2);
    // Padding gives the digits their place value: "12.5" becomes "50" and so 1250, and a missing
    // fraction becomes "00".
    while (fraction.size() < 2)
        fraction += QLatin1Char('0');
    const qint64 whole = match.captured(1).toLongLong();
    if (whole > highest / 100)
        return false;
    // The whole part alone can pass where the sum does not: with highest 10000, "100.01" passes
    // the first test and gives 10001, refused below.
    const qint64 result = whole * 100 + fraction.toInt();
    if (result > highest)
        return false;
    *value = result;
    return true;
}

// Inverse of readHundredths() for values of zero or more, without trailing zeros: 1200 gives "12",
// 1250 "12.5", 1205 "12.05".
QString hundredthsText(qint64 value)
{
    QString text = QString::number(value / 100);
    const int fraction = int(value % 100);
    if (fraction != 0) {
        // Padding to two digits keeps 5 as ".05" rather than ".5". The fraction is not zero here,
        // so at most one trailing zero has to go.
        text += QLatin1Char('.') + QStringLiteral("%1").arg(fraction, 2, 10, QLatin1Char('0'));
        if (text.endsWith(QLatin1Char('0')))
            text.chop(1);
    }
    return text;
}

} // namespace

QString sortValueOf(SearchOrder order)
{
    for (const OrderName &name : OrderNames) {
        if (name.order == order)
            return QString::fromLatin1(name.sortValue);
    }
    return QStringLiteral("credit_desc");
}

std::optional<SearchOrder> searchOrderOf(const QString &sortValue)
{
    for (const OrderName &name : OrderNames) {
        if (sortValue == QLatin1String(name.sortValue))
            return name.order;
    }
    return std::nullopt;
}

QStringList searchOrderNames()
{
    QStringList names;
    for (const OrderName &name : OrderNames) {
        // Default shares credit_desc with CreditDescending; skipping it lists that name once.
        if (name.order != SearchOrder::Default)
            names << QString::fromLatin1(name.sortValue);
    }
    return names;
}

QString creditLevelName(int level)
{
    // The range test also protects the index into CreditKinds.
    if (level < LowestCreditLevel || level > HighestCreditLevel)
        return QString();
    // Level 13 gives 12 % 5 + 1 = 3 and 12 / 5 = 2, so "3crown".
    return QString::number((level - 1) % 5 + 1) + QLatin1String(CreditKinds[(level - 1) / 5]);
}

// Splits the level as creditLevelName() does, but expects a level of at least 1; summary() calls
// it only for a bound that is set.
QString creditLevelLabel(int level)
{
    switch ((level - 1) / 5) {
    case 0: return QCoreApplication::translate("SearchFilters", "%1心").arg((level - 1) % 5 + 1);
    case 1: return QCoreApplication::translate("SearchFilters", "%1钻").arg((level - 1) % 5 + 1);
    case 2: return QCoreApplication::translate("SearchFilters", "%1冠").arg((level - 1) % 5 + 1);
    case 3: return QCoreApplication::translate("SearchFilters", "%1金冠").arg((level - 1) % 5 + 1);
    default: return QString();
    }
}

// Compares with the generated names, so the match is exact, including case. The 0 for no match is
// also the "not set" value of minCreditLevel.
int creditLevelFromName(const QString &name)
{
    for (int level = LowestCreditLevel; level <= HighestCreditLevel; ++level) {
        if (name == creditLevelName(level))
            return level;
    }
    return 0;
}

QString yuanText(qint64 cents)
{
    return hundredthsText(cents);
}

bool readYuan(const QString &text, qint64 *cents, QString *problem)
{
    // Tested first only to give a negative price its own message; the number pattern would refuse
    // it too. On failure cents is left untouched.
    if (text.trimmed().startsWith(QLatin1Char('-'))) {
        *problem = QCoreApplication::translate("SearchFilters", "价格不能为负数");
        return false;
    }
    if (!readHundredths(text, SearchFilters::HighestPriceCents, cents)) {
        *problem = QCoreApplication::translate("SearchFilters", "价格请填写数字（元，最多两位小数）");
        return false;
    }
    return true;
}

bool readPercent(const QString &text, int *hundredths, QString *problem)
{
    if (text.trimmed().startsWith(QLatin1Char('-'))) {
        *problem = QCoreApplication::translate("SearchFilters", "佣金比率不能为负数");
        return false;
    }
    qint64 value = 0;
    // Reads up to 100.00 %. The lower limit, MaxCommissionRate, is applied by problem() and
    // fromBoundsText().
    if (!readHundredths(text, 10000, &value)) {
        *problem = QCoreApplication::translate("SearchFilters", "佣金比率请填写 0 到 %1 之间的数字（%）").arg(SearchFilters::MaxCommissionRate / 100);
        return false;
    }
    *hundredths = int(value);
    return true;
}

QString percentText(int hundredths)
{
    return hundredthsText(hundredths);
}

bool SearchFilters::hasBounds() const
{
    // Zero is a real bound for prices and the rate, whose unset value is -1; for credit, 0 means
    // unset.
    return minPriceCents >= 0 || maxPriceCents >= 0 || minCreditLevel > 0 || minCommissionRate >= 0;
}

void SearchFilters::clearBounds()
{
    // The assignment below resets every field, the order included, so the order is saved first.
    const SearchOrder kept = order;
    *this = SearchFilters();
    order = kept;
}

QString SearchFilters::startPrice() const
{
    // The fixed text must agree with DefaultMinPriceCents, which problem() compares with; the same
    // holds for endPrice() and DefaultMaxPriceCents.
    return minPriceCents >= 0 ? yuanText(minPriceCents) : QStringLiteral("1");
}

QString SearchFilters::endPrice() const
{
    return maxPriceCents >= 0 ? yuanText(maxPriceCents) : QStringLiteral("500000");
}

QString SearchFilters::startCredit() const
{
    return minCreditLevel > 0 ? creditLevelName(minCreditLevel) : QStringLiteral("1heart");
}

QString SearchFilters::startCommissionRate() const
{
    // Sent as plain hundredths, not as a percentage: 12.5 % goes out as "1250".
    return minCommissionRate >= 0 ? QString::number(minCommissionRate) : QStringLiteral("1000");
}

QString SearchFilters::problem() const
{
    // An unset bound is checked at its default because that is what the request sends. A lowest
    // price of 600000 yuan alone is therefore refused against the default highest of 500000.
    const qint64 low = minPriceCents >= 0 ? minPriceCents : DefaultMinPriceCents;
    const qint64 high = maxPriceCents >= 0 ? maxPriceCents : DefaultMaxPriceCents;
    if (minPriceCents > HighestPriceCents || maxPriceCents > HighestPriceCents)
        return QCoreApplication::translate("SearchFilters", "价格请填写数字（元，最多两位小数）");
    if (low > high) {
        // Either bound may be the one left at its default.
        if (minPriceCents < 0)
            return QCoreApplication::translate("SearchFilters", "最高价不能低于 %1 元").arg(yuanText(low));
        if (maxPriceCents < 0)
            return QCoreApplication::translate("SearchFilters", "最低价不能高于 %1 元").arg(yuanText(high));
        return QCoreApplication::translate("SearchFilters", "最低价不能高于最高价");
    }
    // An empty name marks a level outside 1 to 20, which also catches negative levels.
    if (minCreditLevel != 0 && creditLevelName(minCreditLevel).isEmpty())
        return QCoreApplication::translate("SearchFilters", "卖家信用请从 1heart 到 5goldencrown 中选择");
    if (minCommissionRate > MaxCommissionRate)
        return QCoreApplication::translate("SearchFilters", "佣金比率最高为 %1%").arg(MaxCommissionRate / 100);
    return QString();
}

QString SearchFilters::summary() const
{
    QStringList parts;
    if (minPriceCents >= 0 && maxPriceCents >= 0)
        parts << QCoreApplication::translate("SearchFilters", "%1–%2 元").arg(yuanText(minPriceCents), yuanText(maxPriceCents));
    else if (minPriceCents >= 0)
        parts << QCoreApplication::translate("SearchFilters", "≥ %1 元").arg(yuanText(minPriceCents));
    else if (maxPriceCents >= 0)
        parts << QCoreApplication::translate("SearchFilters", "≤ %1 元").arg(yuanText(maxPriceCents));
    if (minCreditLevel > 0)
        parts << QCoreApplication::translate("SearchFilters", "信用 ≥ %1").arg(creditLevelLabel(minCreditLevel));
    if (minCommissionRate >= 0)
        parts << QCoreApplication::translate("SearchFilters", "佣金 ≥ %1%").arg(percentText(minCommissionRate));
    return parts.join(QStringLiteral("，"));
}

// Writes only the bounds that are set, in the forms fromBoundsText() reads back. The keys and
// values are plain ASCII, so toLatin1() loses nothing.
QByteArray SearchFilters::boundsText() const
{
    QByteArray text("[filters]\n");
    if (minPriceCents >= 0)
        text += "min_price=" + yuanText(minPriceCents).toLatin1() + '\n';
    if (maxPriceCents >= 0)
        text += "max_price=" + yuanText(maxPriceCents).toLatin1() + '\n';
    if (minCreditLevel > 0)
        text += "min_credit=" + creditLevelName(minCreditLevel).toLatin1() + '\n';
    if (minCommissionRate >= 0)
        text += "min_commission_rate=" + percentText(minCommissionRate).toLatin1() + '\n';
    return text;
}

SearchFilters SearchFilters::fromBoundsText(const QByteArray &text)
{
    SearchFilters filters;
    QString ignored;
    for (const QByteArray &rawLine : text.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        const qsizetype equals = line.indexOf('=');
        // Skips the section header, blank lines and lines with an empty key.
        if (equals <= 0)
            continue;
        const QByteArray key = line.left(equals).trimmed();
        const QString value = QString::fromLatin1(line.mid(equals + 1).trimmed());
        qint64 cents = 0;
        int rate = 0;
        // A value that does not read fails its condition and matches no later key, so the field
        // keeps what it had. A repeated key that reads replaces the earlier value.
        if (key == "min_price" && readYuan(value, &cents, &ignored))
            filters.minPriceCents = cents;
        else if (key == "max_price" && readYuan(value, &cents, &ignored))
            filters.maxPriceCents = cents;
        else if (key == "min_credit")
            filters.minCreditLevel = creditLevelFromName(value);
        else if (key == "min_commission_rate" && readPercent(value, &rate, &ignored) && rate <= MaxCommissionRate)
            filters.minCommissionRate = rate;
    }
    // Bounds that contradict each other (an edited file) are all dropped.
    if (!filters.problem().isEmpty())
        filters.clearBounds();
    return filters;
}

} // namespace mirelo
