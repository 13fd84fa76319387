#pragma once

// PriceMemoryFile: the prices the client has seen, one row per item and day,
// in an SQLite file of its own (WAL) beside the favourites. Used from one
// thread at a time: the window's price memory thread, or the command-line
// tool. The file is the user's alone (0600, never reached through a link); a
// file whose tables are not exactly the memory's is refused, so that a
// planted trigger or view never runs. Errors are Exception with a message
// naming the file.

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>

struct sqlite3;

namespace mirelo {

// An item's price as a page or a refresh showed it.
struct PriceSighting
{
    QString id;    // num_iid
    QString price; // the text the answer gave
};

struct PriceDay
{
    QDate day;
    QString price;
};

// What the memory knows of one item.
struct PriceSummary
{
    QString id;
    QString lowestPrice; // empty when nothing is remembered
    QDate lowestDay;     // the first day it was that low
    QString highestPrice;
    QDate highestDay;
    QString lastPrice;   // the latest day's price
    QDate lastDay;
    // The latest day's price is below every price of the days before it (and
    // there was one).
    bool belowEarlierLowest = false;
    bool gone = false;   // a refresh did not find it any more
    QDate goneDay;

    bool known() const { return lastDay.isValid(); }
};

// The summary of an item's days, oldest first.
PriceSummary summarizePrices(const QString &id, const QList<PriceDay> &days);

// The file's name beside the favourites database.
QString priceMemoryPath(const QString &favouritesPath);

class PriceMemoryFile
{
public:
    static constexpr qint64 DefaultRowLimit = 500000;

    explicit PriceMemoryFile(const QString &path);
    ~PriceMemoryFile();
    PriceMemoryFile(const PriceMemoryFile &) = delete;
    PriceMemoryFile &operator=(const PriceMemoryFile &) = delete;

    // Opens the file, making it (empty, 0600) when missing and create is set.
    // Throws Exception when it cannot be used; PrivateFiles::Refused for a
    // link or another user's file. Without create a missing file leaves the
    // memory closed (isOpen false).
    void open(bool create = true);
    void close();
    bool isOpen() const { return m_db != nullptr; }
    QString path() const { return m_path; }

    // The memory keeps at most this many rows: the oldest days go first.
    void setRowLimit(qint64 rows) { m_rowLimit = rows; }
    qint64 rowLimit() const { return m_rowLimit; }
    qint64 rowCount();

    // Records each sighting as the item's price of day (the last sighting of a
    // day stands), clears its gone mark, and returns the items' summaries
    // afterwards. Sightings without an id or a price that reads as a number
    // are passed over. One transaction.
    QList<PriceSummary> record(const QList<PriceSighting> &sightings, const QDate &day);

    // The items' summaries, without writing anything.
    QList<PriceSummary> summaries(const QStringList &ids);

    // One entry per day remembered, oldest first.
    QList<PriceDay> history(const QString &id);

    // Marks items a refresh no longer found; they keep their days.
    void markGone(const QStringList &ids, const QDate &day);

    // Removes the file and its companions (-wal, -shm); links at those names
    // are removed, never followed. The memory is closed first if open.
    void forgetAll();

private:
    void createTables();
    void checkTables();
    void trimToLimit();
    PriceSummary summaryOf(const QString &id);

    QString m_path;
    sqlite3 *m_db = nullptr;
    qint64 m_rowLimit = DefaultRowLimit;
    qint64 m_rows = -1; // counted at open, kept up to date by the writes
};

} // namespace mirelo
