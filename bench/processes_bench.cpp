// Figures that need whole processes: start-up against a bare Qt window, and
// the search-to-pictures time and resident memory against headless Chromium
// showing the sandbox's HTML results page of the same forty items.
//
//   mirelo-bench-processes --bin-dir DIR --app-dir DIR --sandbox URL --keyword K
//                          [--chromium PATH] [--runs N]
//
// The application folder holds a copy of the client (DIR/mirelo) whose
// gateway is the sandbox at URL.

#include "bench_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <httplib.h>
#include <mutex>
#include <thread>

namespace {

constexpr int PageItems = 40;

int Fail(const QString &why)
{
    std::fprintf(stderr, "mirelo-bench-processes: %s\n", why.toUtf8().constData());
    return 1;
}

// Proportional set size of a process in kB (shared pages divided among their users).
qint64 ProportionalKb(qint64 pid)
{
    QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!rollup.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : rollup.readAll().split('\n')) {
        if (line.startsWith("Pss:"))
            return line.mid(4).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

struct Memory
{
    qint64 rssKb = 0;
    qint64 pssKb = 0;
    int processes = 0;
};

Memory TreeMemory(qint64 root)
{
    Memory memory;
    for (const qint64 pid : bench::ProcessTree(root)) {
        const qint64 rss = bench::ResidentKb(pid);
        if (rss < 0)
            continue;
        memory.rssKb += rss;
        memory.pssKb += std::max<qint64>(0, ProportionalKb(pid));
        ++memory.processes;
    }
    return memory;
}

// Ends a process we started together with every process it started.
void EndTree(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    const QList<qint64> tree = bench::ProcessTree(process.processId());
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

// Milliseconds from starting the program to its "shown" line; -1 on failure.
double StartToShown(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    double shownMs = -1;
    QByteArray out;
    while (timer.elapsed() < 15000 && process.state() != QProcess::NotRunning) {
        if (process.waitForReadyRead(100))
            out += process.readAllStandardOutput();
        if (out.contains("shown\n")) {
            shownMs = bench::ElapsedMs(timer);
            break;
        }
    }
    if (!process.waitForFinished(10000))
        EndTree(process);
    return shownMs;
}

int JpegFiles(const QString &directory)
{
    return int(QDir(directory).entryList({QStringLiteral("*.jpg")}, QDir::Files).size());
}

// The page Chromium opens: it loads the sandbox's results page in a frame and
// reports the time from starting that navigation to the frame's load event.
class WrapperServer
{
public:
    explicit WrapperServer(const QString &resultsUrl)
    {
        const std::string page =
            "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body><script>\n"
            "var f = document.createElement('iframe');\n"
            "f.width = 900; f.height = 650;\n"
            "f.onload = function () {\n"
            "  try { if (f.contentWindow.location.href === 'about:blank') return; } catch (e) {}\n"
            "  var ms = performance.now() - t0;\n"
            "  fetch('/loaded?ms=' + ms.toFixed(3));\n"
            "};\n"
            "f.src = '" + resultsUrl.toStdString() + "';\n"
            "var t0 = performance.now();\n"
            "document.body.appendChild(f);\n"
            "</script></body></html>\n";
        m_server.Get("/wrap", [page](const httplib::Request &, httplib::Response &response) {
            response.set_content(page, "text/html; charset=utf-8");
        });
        m_server.Get("/loaded", [this](const httplib::Request &request, httplib::Response &response) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_loadedMs = std::stod(request.get_param_value("ms"));
            m_loaded = true;
            response.set_content("ok", "text/plain");
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        if (m_port > 0)
            m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }
    ~WrapperServer()
    {
        m_server.stop();
        if (m_thread.joinable())
            m_thread.join();
    }
    int port() const { return m_port; }
    void reset()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_loaded = false;
        m_loadedMs = -1;
    }
    bool loaded(double *ms)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        *ms = m_loadedMs;
        return m_loaded;
    }

private:
    httplib::Server m_server;
    std::thread m_thread;
    std::mutex m_mutex;
    bool m_loaded = false;
    double m_loadedMs = -1;
    int m_port = -1;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString binDir = bench::Option(args, QStringLiteral("--bin-dir"));
    const QString appDir = bench::Option(args, QStringLiteral("--app-dir"));
    const QString sandbox = bench::Option(args, QStringLiteral("--sandbox"));
    const QString keyword = bench::Option(args, QStringLiteral("--keyword"));
    const QString chromium = bench::Option(args, QStringLiteral("--chromium"), QStringLiteral("chromium"));
    const int runs = bench::Option(args, QStringLiteral("--runs"), QStringLiteral("9")).toInt();
    // Only the start-up figure: no gateway and no browser needed.
    const bool startupOnly = args.contains(QStringLiteral("--startup-only"));
    if (binDir.isEmpty() || appDir.isEmpty() || (!startupOnly && (sandbox.isEmpty() || keyword.isEmpty())) || runs < 1)
        return Fail(QStringLiteral("usage: mirelo-bench-processes --bin-dir DIR --app-dir DIR --sandbox URL --keyword K "
                                   "[--chromium PATH] [--runs N]\n"
                                   "       mirelo-bench-processes --startup-only --bin-dir DIR --app-dir DIR [--runs N]"));

    // ---- 5. start-up: process start to the main window shown, against a bare window
    std::vector<double> appMs, bareMs;
    const QString startApp = QDir(binDir).filePath(QStringLiteral("mirelo-bench-start-app"));
    const QString startBare = QDir(binDir).filePath(QStringLiteral("mirelo-bench-start-bare"));
    StartToShown(startApp, {QStringLiteral("--app-dir"), appDir}); // warms the file cache for both
    StartToShown(startBare, {});
    for (int run = 0; run < runs; ++run) {
        const double a = StartToShown(startApp, {QStringLiteral("--app-dir"), appDir});
        const double b = StartToShown(startBare, {});
        if (a < 0 || b < 0)
            return Fail(QStringLiteral("a start-up program did not show its window"));
        appMs.push_back(a);
        bareMs.push_back(b);
    }
    bench::PrintResult(QStringLiteral("startup"), QStringLiteral("process start to main window shown"),
                       bench::Median(appMs), bench::Median(bareMs), QStringLiteral("ms"), QStringLiteral("ratio_max"), 2.0);
    if (startupOnly)
        return 0;

    // ---- 6a. the client itself: resident memory once its start-up page and pictures are shown
    std::vector<double> mireloRss, mireloPss;
    const QString tempDir = QDir(appDir).filePath(QStringLiteral("temp"));
    const int memoryRuns = std::min(runs, 3);
    for (int run = 0; run < memoryRuns; ++run) {
        QDir(tempDir).removeRecursively();
        QProcess client;
        client.setWorkingDirectory(appDir);
        client.setProcessChannelMode(QProcess::ForwardedChannels);
        client.start(QDir(appDir).filePath(QStringLiteral("mirelo")), {});
        QElapsedTimer limit;
        limit.start();
        while (JpegFiles(tempDir) < PageItems && limit.elapsed() < 20000 && client.state() != QProcess::NotRunning)
            QThread::msleep(20);
        if (JpegFiles(tempDir) < PageItems) {
            EndTree(client);
            return Fail(QStringLiteral("the client did not fetch its start page's pictures"));
        }
        QThread::msleep(1000); // the pictures reach their rows and the categories arrive
        const Memory memory = TreeMemory(client.processId());
        mireloRss.push_back(double(memory.rssKb) / 1024.0);
        mireloPss.push_back(double(memory.pssKb) / 1024.0);
        EndTree(client);
    }

    // ---- 2b and 6b. headless Chromium on the sandbox's results page of the same keyword
    const QString resultsUrl = sandbox + QStringLiteral("/results?q=") +
                               QString::fromLatin1(QUrl::toPercentEncoding(keyword)) + QStringLiteral("&page=1");
    WrapperServer wrapper(resultsUrl);
    if (wrapper.port() <= 0)
        return Fail(QStringLiteral("could not open the page server"));
    std::vector<double> browserMs, browserRss, browserPss;
    int browserProcesses = 0;
    for (int run = 0; run < runs; ++run) {
        QTemporaryDir profile;
        wrapper.reset();
        QProcess browser;
        browser.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        browser.setStandardOutputFile(QProcess::nullDevice());
        browser.start(chromium, {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
                                 QStringLiteral("--disable-quic"), QStringLiteral("--no-first-run"),
                                 QStringLiteral("--disable-background-networking"),
                                 QStringLiteral("--disable-component-update"), QStringLiteral("--disable-sync"),
                                 QStringLiteral("--window-size=900,650"),
                                 QStringLiteral("--user-data-dir=") + profile.path(),
                                 QStringLiteral("http://127.0.0.1:%1/wrap").arg(wrapper.port())});
        if (!browser.waitForStarted(10000))
            return Fail(QStringLiteral("chromium did not start"));
        QElapsedTimer limit;
        limit.start();
        double ms = -1;
        while (!wrapper.loaded(&ms) && limit.elapsed() < 30000 && browser.state() != QProcess::NotRunning)
            QThread::msleep(10);
        if (ms < 0) {
            EndTree(browser);
            return Fail(QStringLiteral("chromium did not load the results page"));
        }
        browserMs.push_back(ms);
        QThread::msleep(1000); // the same settling time as the client's
        const Memory memory = TreeMemory(browser.processId());
        browserRss.push_back(double(memory.rssKb) / 1024.0);
        browserPss.push_back(double(memory.pssKb) / 1024.0);
        browserProcesses = memory.processes;
        EndTree(browser);
    }
    bench::PrintResult(QStringLiteral("browser"), QStringLiteral("browser: navigation to load event"), 0,
                       bench::Median(browserMs), QStringLiteral("ms"), QStringLiteral("faster"), 0);
    bench::PrintResult(QStringLiteral("memory"), QStringLiteral("resident memory, page of 40 shown (RSS)"),
                       bench::Median(mireloRss), bench::Median(browserRss), QStringLiteral("MiB"),
                       QStringLiteral("ratio_max"), 0.5);
    bench::PrintResult(QStringLiteral("memory-pss"), QStringLiteral("proportional memory, same moment (PSS)"),
                       bench::Median(mireloPss), bench::Median(browserPss), QStringLiteral("MiB"),
                       QStringLiteral("info"), 0);
    bench::PrintNote(QStringLiteral("browser memory summed over %1 Chromium processes").arg(browserProcesses));
    return 0;
}
