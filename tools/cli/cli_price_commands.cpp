/*
 * Moves prices and items between the favourites database, the price memory beside it and CSV
 * files. Commands report through a CliResult: output for what was found, a warning when the work
 * went on regardless, an error when it stopped. A refresh reads the stored favourites, plans and
 * makes the gateway calls, records the outcome, and only then compares new prices with stored
 * ones. Failing to record prices costs a warning, not the command.
 */
#include "cli_price_commands.h"

#include "cipher/exception.h"
#include "common/app_services.h"
#include "common/favourites_csv.h"
#include "common/favourites_transfer.h"
#include "common/price_memory_file.h"
#include "common/price_refresh.h"
#include "terminal_text.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QSet>
#include <QSaveFile>

namespace mirelo {

namespace {

// A favourites file is a few kilobytes a hundred favourites.
constexpr qint64 MaxCsvBytes = 64 * 1024 * 1024;

QString memoryPath(const AppServices &services)
{
    return priceMemoryPath(services.favourites().path());
}

// The memory lives beside the favourites: without that folder (a user who
// never started the window) nothing is remembered.
bool memoryFolderExists(const AppServices &services)
{
    // The inner QFileInfo gives the folder part of the memory's path, the outer one asks whether
    // that folder exists.
    return QFileInfo(QFileInfo(memoryPath(services)).path()).isDir();
}

// An empty return means either that everything was written or that there is no folder to write to;
// callers cannot tell the two apart. An Exception from opening or recording becomes the returned
// warning.
QString remember(AppServices &services, const QList<PriceSighting> &prices, const QStringList &gone, const QDate &day)
{
    if (!memoryFolderExists(services))
        return QString();
    try {
        PriceMemoryFile file(memoryPath(services));
        file.open(true);
        file.record(prices, day);
        file.markGone(gone, day);
    } catch (const Exception &error) {
        return QStringLiteral("the prices were not remembered: %1").arg(error.message());
    }
    return QString();
}

// Compares as numbers, not text: "9.90" is cheaper than "12.50" although it sorts after it. The C
// locale keeps the user's own number format out of it. Text that does not parse on either side
// gives false, and so do equal prices.
bool isCheaper(const QString &now, const QString &saved)
{
    bool okNow = false, okSaved = false;
    const double a = QLocale::c().toDouble(now.trimmed(), &okNow);
    const double b = QLocale::c().toDouble(saved.trimmed(), &okSaved);
    return okNow && okSaved && a < b;
}

} // namespace

QString rememberListedPrices(AppServices &services, const QDate &day)
{
    QList<PriceSighting> prices;
    const ItemStore &items = services.pages().items();
    for (int i = 0; i < items.count(); ++i)
        prices.append({items.at(i).num_iid, items.at(i).price});
    // An empty page returns before the memory is opened.
    if (prices.isEmpty())
        return QString();
    // The list of gone items stays empty, because absence from one page does not show that an item
    // is gone.
    return remember(services, prices, {}, day);
}

// One line a day, date and price separated by a tab. An empty history gives empty output and no
// error.
CliResult pricesCommand(AppServices &services, const QString &id)
{
    CliResult result;
    PriceMemoryFile file(memoryPath(services));
    file.open(false); // nothing remembered yet: no lines
    for (const PriceDay &day : file.history(id))
        result.output += terminalCell(day.day.toString(Qt::ISODate)).toUtf8() + '\t' + terminalCell(day.price).toUtf8() + '\n';
    return result;
}

CliResult favouritesExportCommand(AppServices &services, const QString &file)
{
    CliResult result;
    // Without a favourites database the export still succeeds, from an empty list.
    const QList<Item> items = QFileInfo::exists(services.favourites().path()) ? storedFavourites(services.favourites())
                                                                              : QList<Item>();
    // QSaveFile writes to a temporary file and replaces the target in commit(), so a failed export
    // leaves an earlier file as it was. commit() also fails after a failed write, which is why
    // write() is not checked by itself.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly)) {
        result.error = QStringLiteral("cannot write %1: %2").arg(file, out.errorString());
        return result;
    }
    out.write(favouritesToCsv(items));
    if (!out.commit())
        result.error = QStringLiteral("cannot write %1: %2").arg(file, out.errorString());
    return result;
}

CliResult favouritesImportCommand(AppServices &services, const QString &file)
{
    CliResult result;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        result.error = QStringLiteral("cannot read %1: %2").arg(file, in.errorString());
        return result;
    }
    // Asking for one byte beyond the bound tells a file of exactly 67108864 bytes, which is
    // accepted, from a larger one.
    const QByteArray bytes = in.read(MaxCsvBytes + 1);
    if (bytes.size() > MaxCsvBytes) {
        result.error = QStringLiteral("%1 is larger than a favourites file can be").arg(file);
        return result;
    }
    const CsvReadResult read = favouritesFromCsv(bytes);
    // The whole file is parsed before the favourites are touched, so one bad line stops the import
    // with nothing added.
    if (!read.ok()) {
        result.error = QStringLiteral("%1: line %2: %3; nothing was imported").arg(file).arg(read.badLine).arg(read.reason);
        return result;
    }
    const int added = addMissingFavourites(services.favourites(), read.items);
    // With 10 items read and 3 of them added, this prints "3 added, 7 kept as stored".
    result.output = QStringLiteral("%1 added, %2 kept as stored\n").arg(added).arg(read.items.size() - added).toUtf8();
    return result;
}

CliResult favouritesRefreshCommand(AppServices &services, const QDateTime &now)
{
    CliResult result;
    if (!QFileInfo::exists(services.favourites().path()))
        return result; // no favourites: nothing to ask
    const QList<Item> favourites = storedFavourites(services.favourites());
    const RefreshPlan plan = planRefresh(favourites, services.requests(), services.settings(), now);
    const RefreshOutcome outcome = refreshPrices(plan.addresses, plan.calls, services.requests().answerFetch());
    // Only a complete failure is an error: 3 failed calls of 3 stop here with nothing recorded, 1
    // of 3 goes on and warns below. Zero calls do not count as a failure.
    if (outcome.calls > 0 && outcome.failedCalls == outcome.calls) {
        result.error = QStringLiteral("no price from the gateway: %1").arg(outcome.lastError);
        return result;
    }
    result.warning = remember(services, outcome.prices, outcome.gone, now.date());

    QHash<QString, QString> priceNow;
    for (const PriceSighting &price : outcome.prices)
        priceNow.insert(price.id, price.price);
    QSet<QString> printed;
    for (const Item &item : favourites) {
        const auto found = priceNow.constFind(item.num_iid);
        // An id enters the printed set only with its line, so a duplicate favourite that was not
        // cheaper does not hide a later one that is.
        if (found == priceNow.constEnd() || printed.contains(item.num_iid) || !isCheaper(found.value(), item.price))
            continue;
        printed.insert(item.num_iid);
        result.output += (terminalCell(item.num_iid) + QLatin1Char('\t') + terminalCell(item.price) + QLatin1Char('\t') +
                          terminalCell(found.value()) + QLatin1Char('\n'))
                             .toUtf8();
    }
    // There is one warning field, and a failure to remember the prices takes precedence over this
    // one.
    if (outcome.failedCalls > 0 && result.warning.isEmpty())
        result.warning = QStringLiteral("%1 of %2 calls got no answer: %3")
                             .arg(outcome.failedCalls)
                             .arg(outcome.calls)
                             .arg(outcome.lastError);
    return result;
}

} // namespace mirelo
