#pragma once

// Small helpers shared by the benchmark programs: timing, medians, the plain
// libcurl reference fetches, resident memory and the result lines that
// bench.sh turns into its table.

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <vector>

namespace mirelo {

namespace bench {

// Value of "--name VALUE" in the arguments, or fallback.
QString optionValue(const QStringList &arguments, const QString &name, const QString &fallback = QString());

double medianOf(std::vector<double> values);

// Milliseconds since the timer started, with nanosecond resolution.
inline double elapsedMs(const QElapsedTimer &timer) { return double(timer.nsecsElapsed()) / 1e6; }

// One GET with a fresh easy handle (no connection kept from before), body in
// memory. Returns false on any failure or a status other than 2xx.
bool plainFetch(const QByteArray &address, QByteArray *body);

// GETs over one easy handle kept between calls, so its connection is reused.
class KeptFetcher
{
public:
    KeptFetcher();
    ~KeptFetcher();
    KeptFetcher(const KeptFetcher &) = delete;
    KeptFetcher &operator=(const KeptFetcher &) = delete;
    bool fetch(const QByteArray &address, QByteArray *body);

private:
    void *m_easy = nullptr;
};

// Sequential GETs over one easy handle (the connection is kept alive),
// redirects followed; each body is written to directory/<index>.jpg. Returns
// the number of files written.
int keepAliveFetchToFiles(const QList<QByteArray> &addresses, const QString &directory);

// Resident set size of one process in kB, from /proc; -1 when unreadable.
qint64 residentKb(qint64 pid);
// The process and all its descendants, found through /proc.
QList<qint64> processTree(qint64 root);

// One measured figure for the table, on standard output:
// RESULT|id|figure|mirelo|reference|unit|goal kind|goal limit
// goal kind: "ratio_max" (mirelo/reference <= limit), "abs_max" (mirelo < limit),
// "faster" (mirelo < reference), "info" (reported only).
void printResult(const QString &id, const QString &figure, double mirelo, double reference, const QString &unit,
                 const QString &goalKind, double limit);

// A line on standard error that bench.sh shows as a note under the table.
void printNote(const QString &text);

} // namespace bench

} // namespace mirelo
