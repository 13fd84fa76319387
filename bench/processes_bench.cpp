// Figures that need whole processes: start-up of the shipped client against a
// bare Qt window, and memory against a new headless Chromium showing the
// sandbox's results page of the same forty items and pictures (whose load,
// cold, is reported too).
//
//   mirelo-bench-processes --bin-dir DIR --app-dir DIR --sandbox URL --keyword K
//                          [--chromium PATH] [--runs N]
//
// The application folder holds a copy of the client (DIR/mirelo), which finds
// its data beside itself, whose gateway is the sandbox at URL.

#include "bench_support.h"
#include "headless_chromium.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <csignal>
#include <cstdio>
#include <chrono>

namespace mirelo {

namespace {

constexpr int PageItems = 40;

int failBench(const QString &why)
{
    std::fprintf(stderr, "mirelo-bench-processes: %s\n", why.toUtf8().constData());
    return 1;
}

// From /proc/PID/smaps_rollup, in kB: the proportional set size (each shared
// page divided among the processes that map it) and the private pages.
struct Rollup
{
    qint64 pssKb = 0;
    qint64 privateKb = 0;
};

Rollup readRollup(qint64 pid)
{
    Rollup rollup;
    QFile file(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return rollup;
    const auto kb = [](const QByteArray &line) {
        return line.mid(line.indexOf(':') + 1).trimmed().split(' ').value(0).toLongLong();
    };
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith("Pss:"))
            rollup.pssKb = kb(line);
        else if (line.startsWith("Private_Clean:") || line.startsWith("Private_Dirty:"))
            rollup.privateKb += kb(line);
    }
    return rollup;
}

struct Memory
{
    qint64 rssKb = 0;
    qint64 pssKb = 0;
    qint64 privateKb = 0;
    int processes = 0;
};

Memory treeMemory(qint64 root)
{
    Memory memory;
    for (const qint64 pid : bench::processTree(root)) {
        const qint64 rss = bench::residentKb(pid);
        if (rss < 0)
            continue;
        const Rollup rollup = readRollup(pid);
        memory.rssKb += rss;
        memory.pssKb += rollup.pssKb;
        memory.privateKb += rollup.privateKb;
        ++memory.processes;
    }
    return memory;
}

// Ends a process we started together with every process it started.
void endTree(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    const QList<qint64> tree = bench::processTree(process.processId());
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
    for (const qint64 pid : tree) {
        if (pid != process.processId() && QFile::exists(QStringLiteral("/proc/%1").arg(pid)))
            ::kill(pid_t(pid), SIGKILL);
    }
}

qint64 monotonicNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Milliseconds from starting the program to the moment it reported its window
// shown through MIRELO_REPORT_SHOWN (the monotonic clock, read by both); -1 on failure.
double startToShown(const QString &program, const QString &workingDir, const QString &reportFile)
{
    QFile::remove(reportFile);
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("MIRELO_REPORT_SHOWN"), reportFile);
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(workingDir);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    const qint64 startNs = monotonicNs();
    process.start(program, {});
    qint64 shownNs = -1;
    QElapsedTimer limit;
    limit.start();
    while (shownNs < 0 && limit.elapsed() < 15000 && process.state() != QProcess::NotRunning) {
        QFile report(reportFile);
        if (report.open(QIODevice::ReadOnly)) {
            const QByteArray line = report.readLine();
            if (line.startsWith("shown ") && line.endsWith('\n'))
                shownNs = line.mid(6).trimmed().toLongLong();
        }
        if (shownNs < 0)
            process.waitForFinished(5);
    }
    endTree(process);
    return shownNs < 0 ? -1 : double(shownNs - startNs) / 1e6;
}

int jpegFiles(const QString &directory)
{
    return int(QDir(directory).entryList({QStringLiteral("*.jpg")}, QDir::Files).size());
}

// The real client from its folder, with an empty picture cache, measured once
// its start page's 40 pictures are in the cache and a settling second passed.
bool clientMemory(const QString &appDir, Memory *memory)
{
    const QString tempDir = QDir(appDir).filePath(QStringLiteral("temp"));
    QDir(tempDir).removeRecursively();
    QProcess client;
    client.setWorkingDirectory(appDir);
    client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    client.setStandardOutputFile(QProcess::nullDevice());
    client.start(QDir(appDir).filePath(QStringLiteral("mirelo")), {});
    QElapsedTimer limit;
    limit.start();
    while (jpegFiles(tempDir) < PageItems && limit.elapsed() < 20000 && client.state() != QProcess::NotRunning)
        QThread::msleep(20);
    const bool loaded = jpegFiles(tempDir) >= PageItems;
    if (loaded) {
        QThread::msleep(1000); // the pictures reach their rows and the categories arrive
        *memory = treeMemory(client.processId());
    }
    endTree(client);
    return loaded;
}

// A new headless Chromium with a fresh profile opening the same page: the time
// from starting the process to the page's load event, and the memory of all its
// processes after the same settling second as the client's.
bool browserColdAndMemory(const QString &chromium, const QString &url, double *coldMs, Memory *memory, QString *error)
{
    QTemporaryDir profile;
    bench::HeadlessChromium browser;
    QElapsedTimer timer;
    timer.start();
    if (!browser.start(chromium, profile.path()) || !browser.openPage()) {
        *error = browser.error();
        return false;
    }
    const bench::PageLoad load = browser.load(url);
    if (load.ms < 0 || load.pictures != PageItems) {
        *error = QStringLiteral("%1 (%2 pictures)").arg(browser.error()).arg(load.pictures);
        return false;
    }
    *coldMs = bench::elapsedMs(timer);
    QThread::msleep(1000);
    *memory = treeMemory(browser.pid());
    return true;
}

} // namespace

} // namespace mirelo

using namespace mirelo;

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString binDir = bench::optionValue(args, QStringLiteral("--bin-dir"));
    const QString appDir = bench::optionValue(args, QStringLiteral("--app-dir"));
    const QString sandbox = bench::optionValue(args, QStringLiteral("--sandbox"));
    const QString keyword = bench::optionValue(args, QStringLiteral("--keyword"));
    const QString chromium = bench::optionValue(args, QStringLiteral("--chromium"), QStringLiteral("chromium"));
    const int runs = bench::optionValue(args, QStringLiteral("--runs"), QStringLiteral("9")).toInt();
    // Only the start-up figure: no gateway and no browser needed.
    const bool startupOnly = args.contains(QStringLiteral("--startup-only"));
    if (binDir.isEmpty() || appDir.isEmpty() || (!startupOnly && (sandbox.isEmpty() || keyword.isEmpty())) || runs < 1)
        return failBench(QStringLiteral("usage: mirelo-bench-processes --bin-dir DIR --app-dir DIR --sandbox URL --keyword K "
                                   "[--chromium PATH] [--runs N]\n"
                                   "       mirelo-bench-processes --startup-only --bin-dir DIR --app-dir DIR [--runs N]"));
    QTemporaryDir scratch;

    // ---- start-up: the shipped client from process start to its window shown,
    // against a bare window reporting through the same hook; they take turns.
    std::vector<double> appMs, bareMs;
    const QString client = QDir(appDir).filePath(QStringLiteral("mirelo"));
    const QString bare = QDir(binDir).filePath(QStringLiteral("mirelo-bench-start-bare"));
    const QString report = scratch.filePath(QStringLiteral("shown.txt"));
    startToShown(client, appDir, report); // warms the file cache for both
    startToShown(bare, scratch.path(), report);
    for (int run = 0; run < runs; ++run) {
        double a = -1;
        double b = -1;
        if (run % 2 == 0) {
            a = startToShown(client, appDir, report);
            b = startToShown(bare, scratch.path(), report);
        } else {
            b = startToShown(bare, scratch.path(), report);
            a = startToShown(client, appDir, report);
        }
        if (a < 0 || b < 0)
            return failBench(QStringLiteral("a start-up program did not report its window shown"));
        appMs.push_back(a);
        bareMs.push_back(b);
    }
    bench::printResult(QStringLiteral("startup"), QStringLiteral("process start to main window shown"),
                       bench::medianOf(appMs), bench::medianOf(bareMs), QStringLiteral("ms"), QStringLiteral("ratio_max"), 2.0);
    if (startupOnly)
        return 0;

    // ---- memory with the same page shown: the client's start page (its
    // keyword's first 40 items and pictures) against a new headless Chromium on
    // the sandbox's results page of the same keyword; they take turns.
    const QString resultsUrl = sandbox + QStringLiteral("/results?q=") +
                               QString::fromLatin1(QUrl::toPercentEncoding(keyword)) + QStringLiteral("&page=1");
    std::vector<double> mireloRss, mireloPss, mireloPrivate, browserRss, browserPss, browserPrivate, coldMs;
    int browserProcesses = 0;
    for (int run = 0; run < runs; ++run) {
        for (int side = 0; side < 2; ++side) {
            if ((run + side) % 2 == 0) {
                Memory memory;
                if (!clientMemory(appDir, &memory))
                    return failBench(QStringLiteral("the client did not fetch its start page's pictures"));
                mireloRss.push_back(double(memory.rssKb) / 1024.0);
                mireloPss.push_back(double(memory.pssKb) / 1024.0);
                mireloPrivate.push_back(double(memory.privateKb) / 1024.0);
            } else {
                Memory memory;
                double ms = -1;
                QString error;
                if (!browserColdAndMemory(chromium, resultsUrl, &ms, &memory, &error))
                    return failBench(QStringLiteral("chromium did not load the results page: ") + error);
                coldMs.push_back(ms);
                browserRss.push_back(double(memory.rssKb) / 1024.0);
                browserPss.push_back(double(memory.pssKb) / 1024.0);
                browserPrivate.push_back(double(memory.privateKb) / 1024.0);
                browserProcesses = memory.processes;
            }
        }
    }
    bench::printResult(QStringLiteral("browser-cold"), QStringLiteral("the same, browser cold from process start"), 0,
                       bench::medianOf(coldMs), QStringLiteral("ms"), QStringLiteral("info"), 0);
    bench::printResult(QStringLiteral("memory-pss"), QStringLiteral("proportional memory, page of 40 shown (PSS)"),
                       bench::medianOf(mireloPss), bench::medianOf(browserPss), QStringLiteral("MiB"),
                       QStringLiteral("ratio_max"), 0.5);
    bench::printResult(QStringLiteral("memory-rss"), QStringLiteral("resident memory, same moment (RSS)"),
                       bench::medianOf(mireloRss), bench::medianOf(browserRss), QStringLiteral("MiB"), QStringLiteral("info"), 0);
    bench::printNote(QStringLiteral("memory: %1 runs of each, taking turns; the browser's summed over its %2 processes; "
                                    "private pages only (USS): client %3 MiB, browser %4 MiB")
                         .arg(runs)
                         .arg(browserProcesses)
                         .arg(bench::medianOf(mireloPrivate), 0, 'f', 3)
                         .arg(bench::medianOf(browserPrivate), 0, 'f', 3));
    return 0;
}
