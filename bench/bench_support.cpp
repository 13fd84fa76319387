/*
 * Gives the benchmark programs libcurl GETs into memory or onto disk, a median, figures read from
 * Linux's /proc, and the lines a run reports. Both fetching paths share one write callback, which
 * appends to the QByteArray set on the handle, so that buffer is emptied before each transfer. The
 * /proc readers see a moving system: a process may end between being listed and being opened, and
 * is then passed over.
 */
#include "bench_support.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <curl/curl.h>

namespace mirelo {

namespace bench {

namespace {

// libcurl may deliver one body in many calls. Returning anything but the full byte count would
// make it abort the transfer.
size_t appendBody(char *data, size_t size, size_t count, void *user)
{
    static_cast<QByteArray *>(user)->append(data, qsizetype(size * count));
    return size * count;
}

} // namespace

QString optionValue(const QStringList &arguments, const QString &name, const QString &fallback)
{
    const qsizetype at = arguments.indexOf(name);
    // A name that comes last has no value: in a list of 4 found at index 3, 3 + 1 >= 4 gives the
    // fallback.
    if (at < 0 || at + 1 >= arguments.size())
        return fallback;
    return arguments.at(at + 1);
}

double medianOf(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    // For 4, 1, 3, 2 the sorted middle pair is values[1] and values[2], so the median is (2 + 3) /
    // 2 = 2.5.
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

bool plainFetch(const QByteArray &address, QByteArray *body)
{
    // A fetcher of its own, so the GET opens a fresh connection.
    KeptFetcher fresh;
    return fresh.fetch(address, body);
}

KeptFetcher::KeptFetcher() : m_easy(curl_easy_init()) {}

KeptFetcher::~KeptFetcher()
{
    if (m_easy)
        curl_easy_cleanup(static_cast<CURL *>(m_easy));
}

bool KeptFetcher::fetch(const QByteArray &address, QByteArray *body)
{
    auto *easy = static_cast<CURL *>(m_easy);
    if (!easy)
        return false;
    body->clear();
    curl_easy_setopt(easy, CURLOPT_URL, address.constData());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, body);
    long status = 0;
    const CURLcode code = curl_easy_perform(easy);
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    // Redirects are not followed on this handle, so a 302 counts as a failure.
    return code == CURLE_OK && status >= 200 && status < 300;
}

int keepAliveFetchToFiles(const QList<QByteArray> &addresses, const QString &directory)
{
    CURL *easy = curl_easy_init();
    if (!easy)
        return 0;
    QByteArray body;
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    int written = 0;
    // A failed address leaves its number unused: if the second of three fails, 0.jpg and 2.jpg are
    // written and 2 is returned.
    for (qsizetype i = 0; i < addresses.size(); ++i) {
        body.clear();
        curl_easy_setopt(easy, CURLOPT_URL, addresses.at(i).constData());
        long status = 0;
        if (curl_easy_perform(easy) != CURLE_OK)
            continue;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        if (status < 200 || status >= 300)
            continue;
        QFile file(QDir(directory).filePath(QString::number(i) + QStringLiteral(".jpg")));
        if (file.open(QIODevice::WriteOnly) && file.write(body) == body.size())
            ++written;
    }
    curl_easy_cleanup(easy);
    return written;
}

qint64 residentKb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // A line such as "VmRSS:   5324 kB" loses its six-character label and the padding, and its
        // first word, 5324, is returned.
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

QList<qint64> processTree(qint64 root)
{
    // Parent of every process, then a walk down from root.
    QHash<qint64, QList<qint64>> children;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const qsizetype close = text.lastIndexOf(')'); // the name may hold spaces
        if (close < 0)
            continue;
        // Skips ") ", so "42 (a b) S 7 ..." gives "S", "7" and so on; field 1 is the parent's id.
        const QList<QByteArray> fields = text.mid(close + 2).split(' ');
        if (fields.size() > 1)
            children[fields.at(1).toLongLong()].append(pid);
    }
    QList<qint64> tree{root};
    // The list grows while it is walked, hence the index. With 11 and 12 under 10, and 13 under
    // 11, it becomes 10, 11, 12, 13.
    for (qsizetype i = 0; i < tree.size(); ++i)
        tree += children.value(tree.at(i));
    return tree;
}

void printResult(const QString &id, const QString &figure, double mirelo, double reference, const QString &unit,
                 const QString &goalKind, double limit)
{
    // Nothing is escaped, so no text passed in may hold a '|' or a line break.
    std::printf("RESULT|%s|%s|%.4f|%.4f|%s|%s|%.4f\n", qPrintable(id), figure.toUtf8().constData(), mirelo, reference,
                qPrintable(unit), qPrintable(goalKind), limit);
    std::fflush(stdout);
}

void printNote(const QString &text)
{
    std::fprintf(stderr, "NOTE|%s\n", text.toUtf8().constData());
    std::fflush(stderr);
}

} // namespace bench

} // namespace mirelo
