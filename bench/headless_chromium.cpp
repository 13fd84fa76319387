/*
 * Starts a headless Chromium and times page loads in it, speaking the DevTools protocol over two
 * pipes. start() spawns the browser, openPage() attaches a session to a page and has to succeed
 * before load() can measure anything, and stop() ends the processes and resets the state. Commands
 * go through call(), which sends a numbered JSON message and reads until the answer with that
 * number comes. Page events met on the way are queued in m_events, and nextEvent() hands them out
 * in order. There is no reader thread: the pipe is read while one of these two waits.
 */
#include "headless_chromium.h"

#include "bench_support.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// POSIX leaves it to the program to declare this variable.
extern char **environ;

namespace mirelo {

namespace bench {

namespace {

// A pipe whose two ends are above the descriptors the child gets (0 to 4),
// and closed in the child unless it is given them on purpose.
bool highPipe(int ends[2])
{
    int raw[2];
    if (::pipe(raw) != 0)
        return false;
    for (int i = 0; i < 2; ++i) {
        // The duplicate gets the lowest free number from 10 up, so placing one pipe end on 3 or 4
        // in the child cannot overwrite the other.
        ends[i] = ::fcntl(raw[i], F_DUPFD_CLOEXEC, 10);
        ::close(raw[i]);
    }
    return ends[0] >= 0 && ends[1] >= 0;
}

} // namespace

HeadlessChromium::~HeadlessChromium()
{
    stop();
}

// Returns false so that a caller can store the reason and leave in one statement. A later reason
// replaces an earlier one.
bool HeadlessChromium::fail(const QString &why)
{
    m_error = why;
    return false;
}

bool HeadlessChromium::start(const QString &program, const QString &profileDir, const QStringList &extraArguments)
{
    std::signal(SIGPIPE, SIG_IGN); // a browser that died must not end the benchmark on a write
    int commands[2];
    int answers[2];
    if (!highPipe(commands) || !highPipe(answers))
        return fail(QStringLiteral("no pipe"));

    // With --remote-debugging-pipe the browser reads commands from descriptor 3 and writes answers
    // to 4, which the file actions below set up.
    QStringList arguments{program,
                          QStringLiteral("--headless"),
                          QStringLiteral("--no-sandbox"),
                          QStringLiteral("--disable-gpu"),
                          QStringLiteral("--remote-debugging-pipe"),
                          QStringLiteral("--no-first-run"),
                          QStringLiteral("--no-default-browser-check"),
                          QStringLiteral("--disable-quic"),
                          QStringLiteral("--disable-background-networking"),
                          QStringLiteral("--disable-component-update"),
                          QStringLiteral("--disable-sync"),
                          QStringLiteral("--disable-extensions"),
                          QStringLiteral("--window-size=900,650"),
                          QStringLiteral("--user-data-dir=") + profileDir};
    arguments += extraArguments;
    arguments.append(QStringLiteral("about:blank"));
    // Owns the bytes that argv points into, so it must stay alive and unchanged until the spawn.
    std::vector<QByteArray> storage;
    for (const QString &argument : arguments)
        storage.push_back(argument.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &argument : storage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // The copies made by dup2 do not inherit close-on-exec, so 3 and 4 stay open in the browser
    // while the original pipe ends close.
    posix_spawn_file_actions_adddup2(&actions, commands[0], 3);
    posix_spawn_file_actions_adddup2(&actions, answers[1], 4);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Group 0 means that the child's own pid becomes the group id, which is why stop() can signal
    // -m_pid.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0); // a group of its own, ended as one
    const int spawned = posix_spawnp(&m_pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(commands[0]);
    ::close(answers[1]);
    // This process has just closed its copies of the child's ends. Had it kept the write end of
    // the answer pipe, the browser's death would never show as an end of file in readMessage().
    m_toBrowser = commands[1];
    m_fromBrowser = answers[0];
    // The pipe ends are stored before this check so that stop() closes them after a failed spawn
    // too. The pid of -1 makes call() refuse to send.
    if (spawned != 0) {
        m_pid = -1;
        return fail(QStringLiteral("could not start %1").arg(program));
    }
    return true;
}

bool HeadlessChromium::openPage()
{
    QJsonObject targets;
    // No session exists yet, so the commands up to the attach are addressed to the browser itself.
    if (!call(QStringLiteral("Target.getTargets"), {}, &targets, true))
        return false;
    QString targetId;
    for (const QJsonValue &target : targets.value(QStringLiteral("targetInfos")).toArray()) {
        if (target[QStringLiteral("type")].toString() == QLatin1String("page")) {
            targetId = target[QStringLiteral("targetId")].toString();
            break;
        }
    }
    // Without an open page, a blank one is made to attach to.
    if (targetId.isEmpty()) {
        QJsonObject created;
        if (!call(QStringLiteral("Target.createTarget"), {{QStringLiteral("url"), QStringLiteral("about:blank")}}, &created,
                  true))
            return false;
        targetId = created.value(QStringLiteral("targetId")).toString();
    }
    QJsonObject attached;
    // With flatten, the page's messages travel over the same pipe and are told apart by their
    // sessionId.
    if (!call(QStringLiteral("Target.attachToTarget"),
              {{QStringLiteral("targetId"), targetId}, {QStringLiteral("flatten"), true}}, &attached, true))
        return false;
    m_session = attached.value(QStringLiteral("sessionId")).toString();
    if (m_session.isEmpty())
        return fail(QStringLiteral("no session for the page"));
    // Chromium sends the events of these two domains only once they are enabled, and load() waits
    // for them.
    return call(QStringLiteral("Page.enable")) && call(QStringLiteral("Network.enable"));
}

void HeadlessChromium::stop()
{
    if (m_toBrowser >= 0)
        ::close(m_toBrowser);
    if (m_fromBrowser >= 0)
        ::close(m_fromBrowser);
    m_toBrowser = m_fromBrowser = -1;
    if (m_pid <= 0)
        return;
    // Listed while the browser is still alive: once a parent dies, its children get another one
    // and can no longer be reached from m_pid.
    const QList<qint64> tree = processTree(m_pid);
    ::kill(-m_pid, SIGTERM);
    QElapsedTimer limit;
    limit.start();
    int status = 0;
    // waitpid gives 0 while the browser runs. It gets 5 seconds to end by itself before the whole
    // group is killed.
    while (::waitpid(m_pid, &status, WNOHANG) == 0) {
        if (limit.elapsed() > 5000) {
            ::kill(-m_pid, SIGKILL);
            ::waitpid(m_pid, &status, 0);
            break;
        }
        QThread::msleep(10);
    }
    // Helpers that left the group are ended by their ids.
    for (const qint64 pid : tree) {
        // m_pid has been waited for by now, so its number may no longer be the browser's.
        if (pid != m_pid && QFile::exists(QStringLiteral("/proc/%1").arg(pid)))
            ::kill(pid_t(pid), SIGKILL);
    }
    // An old session, event or half-read message must not be taken for one of the next browser's.
    m_pid = -1;
    m_session.clear();
    m_events.clear();
    m_buffer.clear();
}

bool HeadlessChromium::send(const QJsonObject &message)
{
    QByteArray bytes = QJsonDocument(message).toJson(QJsonDocument::Compact);
    // A null byte ends each message on the pipe. It cannot occur inside, as JSON escapes control
    // characters.
    bytes.append('\0');
    qsizetype written = 0;
    while (written < bytes.size()) {
        // A pipe may take only part of a long message, so the loop goes on from what was written.
        const ssize_t n = ::write(m_toBrowser, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return fail(QStringLiteral("the browser's command pipe closed"));
        written += n;
    }
    return true;
}

bool HeadlessChromium::readMessage(QJsonObject *message, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        // One read can bring several messages or part of one, so the buffer is searched first.
        // With {"id":1}, a null byte and {"me in it, end is 8, nine bytes are removed and {"me
        // waits for its rest.
        const qsizetype end = m_buffer.indexOf('\0');
        if (end >= 0) {
            *message = QJsonDocument::fromJson(m_buffer.left(end)).object();
            m_buffer.remove(0, end + 1);
            return true;
        }
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0)
            return fail(QStringLiteral("no answer from the browser in %1 ms").arg(timeoutMs));
        pollfd readable{m_fromBrowser, POLLIN, 0};
        const int ready = ::poll(&readable, 1, int(left));
        if (ready < 0 && errno == EINTR)
            continue;
        // After a timeout the next round finds no time left and reports it.
        if (ready <= 0)
            continue;
        char chunk[65536];
        const ssize_t n = ::read(m_fromBrowser, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return fail(QStringLiteral("the browser closed its answer pipe"));
        m_buffer.append(chunk, n);
    }
}

PageLoad HeadlessChromium::load(const QString &url, int timeoutMs)
{
    PageLoad load;
    dropEvents();
    QElapsedTimer timer;
    timer.start();
    // An empty url reloads the current page past the cache.
    const bool sent = url.isEmpty() ? call(QStringLiteral("Page.reload"), {{QStringLiteral("ignoreCache"), true}})
                                    : call(QStringLiteral("Page.navigate"), {{QStringLiteral("url"), url}});
    if (!sent)
        return load;
    QJsonObject event;
    // Events that came in while call() waited for its answer are handed out first, so an early
    // load event is not lost. The limit covers the whole load: of 10000 ms with 2500 gone, 7500
    // remain.
    while (nextEvent(&event, int(std::max<qint64>(1, timeoutMs - timer.elapsed())))) {
        const QString method = event.value(QStringLiteral("method")).toString();
        const QJsonObject params = event.value(QStringLiteral("params")).toObject();
        if (method == QLatin1String("Page.loadEventFired")) {
            load.ms = elapsedMs(timer);
            break;
        }
        // Counts any kind of resource, while the branch below looks at images alone.
        if (method == QLatin1String("Network.requestServedFromCache")) {
            ++load.cached;
        } else if (method == QLatin1String("Network.responseReceived")
                   && params.value(QStringLiteral("type")).toString() == QLatin1String("Image")) {
            const QJsonObject response = params.value(QStringLiteral("response")).toObject();
            if (response.value(QStringLiteral("fromDiskCache")).toBool()
                || response.value(QStringLiteral("fromPrefetchCache")).toBool())
                ++load.cached;
            else
                ++load.pictures;
            const QString protocol = response.value(QStringLiteral("protocol")).toString();
            if (!load.protocols.contains(protocol))
                load.protocols.append(protocol);
        }
    }
    // nextEvent() can run out of time without giving a reason. One that is already stored is kept.
    if (load.ms < 0 && m_error.isEmpty())
        m_error = QStringLiteral("no load event in %1 ms").arg(timeoutMs);
    return load;
}

bool HeadlessChromium::call(const QString &method, const QJsonObject &params, QJsonObject *result, bool toBrowser,
                            int timeoutMs)
{
    if (m_pid <= 0)
        return fail(QStringLiteral("the browser is not running"));
    // Each command takes a new number, so a late answer to one that timed out is not mistaken for
    // this one's.
    const int id = m_nextId++;
    QJsonObject message{{QStringLiteral("id"), id}, {QStringLiteral("method"), method},
                        {QStringLiteral("params"), params}};
    if (!toBrowser)
        message.insert(QStringLiteral("sessionId"), m_session);
    if (!send(message))
        return false;
    QElapsedTimer clock;
    clock.start();
    QJsonObject answer;
    for (;;) {
        const qint64 left = timeoutMs - clock.elapsed();
        // Replaces the reason given by readMessage() with one that names the command.
        if (left <= 0 || !readMessage(&answer, int(left)))
            return fail(QStringLiteral("%1: no answer").arg(method));
        if (answer.contains(QStringLiteral("method"))) {
            // Events of other sessions are dropped. Before openPage() has attached, m_session is
            // empty and matches events that carry no sessionId.
            if (answer.value(QStringLiteral("sessionId")).toString() == m_session)
                m_events.append(answer);
            continue;
        }
        if (answer.value(QStringLiteral("id")).toInt() != id)
            continue;
        if (answer.contains(QStringLiteral("error")))
            return fail(method + QStringLiteral(": ") +
                        answer.value(QStringLiteral("error"))[QStringLiteral("message")].toString());
        if (result)
            *result = answer.value(QStringLiteral("result")).toObject();
        return true;
    }
}

bool HeadlessChromium::nextEvent(QJsonObject *event, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    // The pipe is read only when nothing is queued. Answers met here belong to commands no longer
    // waited for and are dropped.
    while (m_events.isEmpty()) {
        const qint64 left = timeoutMs - clock.elapsed();
        QJsonObject message;
        if (left <= 0 || !readMessage(&message, int(left)))
            return false;
        if (message.contains(QStringLiteral("method")) && message.value(QStringLiteral("sessionId")).toString() == m_session)
            m_events.append(message);
    }
    *event = m_events.takeFirst();
    return true;
}

} // namespace bench

} // namespace mirelo
