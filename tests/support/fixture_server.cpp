/*
 * Answers HTTP requests on a background thread from a route table that the test's thread can
 * extend at any time. The pre-routing hook records each request, then one catch-all GET handler
 * passes it to dispatch, which runs the first route whose pattern matches. The serve functions are
 * built on handle and differ in how their handler or content provider paces, cuts or holds the
 * body. Both threads meet in State: its mutex guards the routes and the records, and the released
 * flag ends the waiting answers. That flag is never cleared, so a release also applies to later
 * requests.
 */
#include "fixture_server.h"

#include <QMap>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <httplib.h>
#include <mutex>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>
#include <vector>

namespace mirelo {

namespace testsupport {

namespace {

constexpr qint64 Piece = 64 * 1024;
// Upper limit for a held answer, so that a test which never releases it does not block a server
// thread for good.
constexpr auto LongestHold = std::chrono::seconds(120);

std::string stdText(const QString &text)
{
    return text.toStdString();
}

struct Route
{
    std::regex path;
    FixtureServer::Handler handler;
};

} // namespace

// Shared by the test's thread and the server's threads. lock guards routes, requests, clientPorts,
// sent and held; released is atomic because the content providers also poll it without the lock.
// Handlers keep a raw pointer to this object, so it has to outlive the server thread, which the
// destructor joins.
struct FixtureServer::State
{
    httplib::Server server;
    std::thread thread;
    mutable std::mutex lock;
    std::condition_variable releasedChanged;
    std::vector<Route> routes; // routes are put up on the test's thread, read on the server's
    // Plain strings: a QStringList handed out by copy would share its buffer
    // with the server thread's next append, and Qt decides to detach with a
    // relaxed load that ThreadSanitizer rightly reports.
    std::vector<std::string> requests;
    std::set<int> clientPorts;
    // Keyed by the route's pattern as it was put up, not by the path requested.
    QMap<QString, qint64> sent;
    std::atomic<bool> released{false};
    int held = 0;

    void countSent(const QString &path, qint64 n)
    {
        std::lock_guard<std::mutex> guard(lock);
        sent[path] += n;
    }

    void waitForRelease()
    {
        std::unique_lock<std::mutex> guard(lock);
        // The predicate covers a release that came before the wait as well as spurious wake-ups.
        // The result is dropped: after LongestHold callers go on just as if they had been
        // released.
        releasedChanged.wait_for(guard, LongestHold, [this] { return released.load(); });
    }

    void dispatch(const httplib::Request &constRequest, httplib::Response &response)
    {
        // httplib hands its own (non-const) request to handlers; the groups
        // of the route's path go where its own routing would put them.
        auto &request = const_cast<httplib::Request &>(constRequest);
        // The handler is copied out and called after the lock is gone. Handlers take the same
        // non-recursive mutex through countSent or waitForRelease, so calling one under the lock
        // would deadlock, and a held one would block all other requests.
        Handler handler;
        {
            std::lock_guard<std::mutex> guard(lock);
            for (const Route &route : routes) {
                if (std::regex_match(request.path, request.matches, route.path)) {
                    handler = route.handler;
                    break;
                }
            }
        }
        if (handler)
            handler(request, response);
        else
            response.status = 404;
    }
};

FixtureServer::FixtureServer(int keepAliveSeconds) : m_state(std::make_unique<State>())
{
    State *s = m_state.get();
    httplib::Server &server = s->server;
    // This runs before routing, so requests that end as a 404 or are still held are recorded too.
    // Unhandled lets httplib go on to the GET handler below.
    server.set_pre_routing_handler([s](const httplib::Request &request, httplib::Response &) {
        std::lock_guard<std::mutex> guard(s->lock);
        s->requests.push_back(request.path);
        s->clientPorts.insert(request.remote_port);
        return httplib::Server::HandlerResponse::Unhandled;
    });
    server.Get(".*", [s](const httplib::Request &request, httplib::Response &response) {
        s->dispatch(request, response);
    });
    // Bounded: a client that never reads cannot hold a server thread for long.
    server.set_write_timeout(5, 0);
    server.set_keep_alive_timeout(keepAliveSeconds);
    // Binding apart from listening makes the port known before the thread starts. Without a port
    // no thread is started, and isRunning() is false.
    m_port = server.bind_to_any_port("127.0.0.1");
    if (m_port <= 0)
        return;
    s->thread = std::thread([s] { s->server.listen_after_bind(); });
    // stop() before the accept loop runs would be missed and leave the loop running.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!server.is_running() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!server.is_running())
        m_port = 0;
}

FixtureServer::~FixtureServer()
{
    // The release must come before stop and join, which would otherwise wait for stalled handlers
    // for up to LongestHold.
    releaseStalled();
    m_state->server.stop();
    if (m_state->thread.joinable())
        m_state->thread.join();
}

QString FixtureServer::url(const QString &path) const
{
    // The path is filled in last, so a "%20" in it is not taken for a place marker.
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
}

void FixtureServer::handle(const QString &path, const Handler &handler)
{
    // Routes are only appended, so a later one with the same pattern never replaces the earlier
    // one. The path is compiled as a regular expression: an unescaped '.' matches any character,
    // and a malformed pattern throws here, in the caller.
    std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->routes.push_back(Route{std::regex(stdText(path)), handler});
}

void FixtureServer::serve(const QString &path, const QByteArray &body, const QString &contentType, int status)
{
    State *s = m_state.get();
    const std::string bytes = body.toStdString();
    const std::string type = stdText(contentType);
    handle(path, [s, path, bytes, type, status](const httplib::Request &, httplib::Response &res) {
        res.status = status;
        res.set_content(bytes, type);
        // Counted when the body is handed to the response, before httplib writes it out.
        s->countSent(path, qint64(bytes.size()));
    });
}

void FixtureServer::serveGenerated(const QString &path, qint64 size, bool declareLength, const Filler &fill)
{
    State *s = m_state.get();
    // Sends one piece for each call, and httplib calls again with the offset advanced by what was
    // written. A size of 150000 gives pieces of 65536, 65536 and 18928 bytes. fill runs on a
    // server thread, so whatever it captures must stay valid there.
    auto send = [s, path, size, fill](size_t offset, httplib::DataSink &sink) {
        if (qint64(offset) >= size)
            return true;
        const qint64 n = std::min<qint64>(Piece, size - qint64(offset));
        const QByteArray piece = fill(qint64(offset), n);
        if (!sink.write(piece.constData(), size_t(piece.size())))
            return false; // the client went away: stop generating
        s->countSent(path, piece.size());
        return true;
    };
    handle(path, [=](const httplib::Request &, httplib::Response &res) {
        if (declareLength) {
            res.set_content_provider(size_t(size), "application/octet-stream",
                                     [send](size_t offset, size_t, httplib::DataSink &sink) {
                                         return send(offset, sink);
                                     });
        } else {
            res.set_chunked_content_provider("text/xml", [send, size](size_t offset, httplib::DataSink &sink) {
                // A chunked body has no length to end it; done() writes the closing chunk, and
                // without it the provider would be called again.
                if (qint64(offset) >= size) {
                    sink.done();
                    return true;
                }
                return send(offset, sink);
            });
        }
    });
}

void FixtureServer::redirect(const QString &path, const QString &location)
{
    const std::string target = stdText(location);
    handle(path, [target](const httplib::Request &req, httplib::Response &res) {
        // dispatch has filled matches with this route's groups: with path "/old/(.*)" and location
        // "/new/$1", a request for "/old/a" is sent to "/new/a".
        res.set_redirect(req.matches.format(target));
    });
}

void FixtureServer::redirectLoop()
{
    handle(QStringLiteral(R"(/loop/(\d+).*)"), [](const httplib::Request &req, httplib::Response &res) {
        // Only the number is carried on: "/loop/9x" leads to "/loop/10".
        res.set_redirect("/loop/" + std::to_string(std::stoi(req.matches[1]) + 1));
    });
}

void FixtureServer::serveCut(const QString &path, const QByteArray &body, qint64 declaredLength)
{
    State *s = m_state.get();
    const std::string bytes = body.toStdString();
    handle(path, [s, path, bytes, declaredLength](const httplib::Request &, httplib::Response &res) {
        res.set_content_provider(size_t(declaredLength), "image/jpeg",
                                 [s, path, bytes](size_t offset, size_t, httplib::DataSink &sink) {
                                     // The first call writes the whole body, the next one finds
                                     // nothing left. With 300 bytes of body and 1000 declared, the
                                     // call at offset 300 returns false and the client is left 700
                                     // bytes short. The cut needs a declaredLength above the
                                     // body's size.
                                     if (offset >= bytes.size())
                                         return false; // closes the connection mid-body
                                     if (!sink.write(bytes.data() + offset, bytes.size() - offset))
                                         return false;
                                     s->countSent(path, qint64(bytes.size() - offset));
                                     return true;
                                 });
    });
}

void FixtureServer::serveTrickle(const QString &path, const QByteArray &body, int everyMs,
                                 const QString &contentType)
{
    State *s = m_state.get();
    const std::string bytes = body.toStdString();
    const std::string type = stdText(contentType);
    handle(path, [s, path, bytes, type, everyMs](const httplib::Request &, httplib::Response &res) {
        res.set_content_provider(bytes.size(), type,
                                 [s, path, bytes, everyMs](size_t offset, size_t, httplib::DataSink &sink) {
                                     // Checked before each byte, so a release ends the answer
                                     // within about everyMs and leaves the body shorter than
                                     // declared. Undisturbed, 50 bytes at 20 ms take about a
                                     // second.
                                     if (s->released.load() || offset >= bytes.size())
                                         return false;
                                     std::this_thread::sleep_for(std::chrono::milliseconds(everyMs));
                                     if (!sink.write(bytes.data() + offset, 1))
                                         return false;
                                     s->countSent(path, 1);
                                     return true;
                                 });
    });
}

void FixtureServer::serveSlow(const QString &path, const QByteArray &body, int delayMs, const QString &contentType)
{
    State *s = m_state.get();
    const std::string bytes = body.toStdString();
    const std::string type = stdText(contentType);
    handle(path, [s, path, bytes, type, delayMs](const httplib::Request &, httplib::Response &res) {
        res.set_content_provider(bytes.size(), type,
                                 [s, path, bytes, delayMs](size_t offset, size_t, httplib::DataSink &sink) {
                                     const auto until =
                                         std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs);
                                     // Only the first call waits. It sleeps in steps of 10 ms, so
                                     // that a release is noticed soon instead of after the full
                                     // delay.
                                     while (offset == 0 && !s->released.load() &&
                                            std::chrono::steady_clock::now() < until)
                                         std::this_thread::sleep_for(std::chrono::milliseconds(10));
                                     if (s->released.load() || offset >= bytes.size())
                                         return false;
                                     if (!sink.write(bytes.data() + offset, bytes.size() - offset))
                                         return false;
                                     s->countSent(path, qint64(bytes.size() - offset));
                                     return true;
                                 });
    });
}

void FixtureServer::serveStall(const QString &path)
{
    State *s = m_state.get();
    handle(path, [s](const httplib::Request &, httplib::Response &res) {
        // The length of 1000 makes the client expect a body. No byte of it is sent, and returning
        // false after the wait drops the connection.
        res.set_content_provider(size_t(1000), "image/jpeg", [s](size_t, size_t, httplib::DataSink &) {
            s->waitForRelease();
            return false;
        });
    });
}

void FixtureServer::handleHeld(const QString &path, const Handler &handler)
{
    State *s = m_state.get();
    // held is changed in blocks of its own because waitForRelease locks the same mutex. It goes
    // down before handler runs, so heldCount() can be 0 while the answers are still being written.
    handle(path, [s, handler](const httplib::Request &req, httplib::Response &res) {
        {
            std::lock_guard<std::mutex> guard(s->lock);
            ++s->held;
        }
        s->waitForRelease();
        {
            std::lock_guard<std::mutex> guard(s->lock);
            --s->held;
        }
        handler(req, res);
    });
}

void FixtureServer::serveHeld(const QString &path, const QByteArray &body, const QString &contentType)
{
    const std::string bytes = body.toStdString();
    const std::string type = stdText(contentType);
    // Nothing is passed to countSent here, so bytesSent stays 0 for such a route.
    handleHeld(path, [bytes, type](const httplib::Request &, httplib::Response &res) { res.set_content(bytes, type); });
}

void FixtureServer::releaseStalled()
{
    {
        // released is atomic, yet it is set under the lock: otherwise the change could fall
        // between a waiter's check and its sleep, and the notification would be missed.
        std::lock_guard<std::mutex> guard(m_state->lock);
        m_state->released = true;
    }
    m_state->releasedChanged.notify_all();
}

int FixtureServer::heldCount() const
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    return m_state->held;
}

QStringList FixtureServer::requests() const
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    QStringList paths;
    paths.reserve(qsizetype(m_state->requests.size()));
    for (const std::string &path : m_state->requests)
        paths << QString::fromStdString(path);
    return paths;
}

int FixtureServer::countRequests(const QString &prefix) const
{
    int n = 0;
    // requests() takes the lock itself, so it must not be held here. The prefix is plain text, not
    // a pattern: "/a" also counts "/ab".
    for (const QString &path : requests())
        n += path.startsWith(prefix) ? 1 : 0;
    return n;
}

int FixtureServer::countConnections() const
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    // Requests over one kept-alive connection share a port and count once; so does a later
    // connection that happens to get the same port again.
    return int(m_state->clientPorts.size());
}

qint64 FixtureServer::bytesSent(const QString &path) const
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    // path must be the same string the route was put up with; an unknown one gives 0.
    return m_state->sent.value(path, 0);
}

} // namespace testsupport

} // namespace mirelo
