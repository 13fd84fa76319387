/*
 * Runs an httplib server with canned answers on a thread of its own, so that client code can be
 * tested over real connections. The constructor registers a hook that logs each request, then the
 * routes, binds a free port and returns once the accept loop runs or the wait for it is over.
 * Handlers run on server threads and share State with the test: the log is guarded by a mutex, and
 * an atomic flag ends answers that are being held back. Destruction raises that flag first, then
 * stops the server and joins the thread.
 */
#include "fixture_server.h"

#include <QBuffer>
#include <QImage>
#include <atomic>
#include <chrono>
#include <httplib.h>
#include <mutex>
#include <set>
#include <thread>

// Lives on the heap because handlers keep a plain pointer to it; it is freed after the destructor
// body has joined the server thread.
struct FixtureServer::State
{
    httplib::Server server;
    std::thread thread;
    // Guards requests and clientPorts, which server threads write while the test reads them.
    mutable std::mutex lock;
    QStringList requests;
    // Requests over a kept-alive connection come from the same client port, so the size of the set
    // gives the number of connections. A port handed out twice by the system would count once.
    std::set<int> clientPorts;
    // Atomic because handlers poll it without the lock. It is not reset, so later stalled requests
    // are answered at once.
    std::atomic<bool> released{false};
};

QByteArray FixtureServer::Jpeg()
{
    // Encoded once and then reused, so repeated calls return identical bytes that can be compared
    // with a fetched body.
    static const QByteArray bytes = [] {
        QImage image(16, 16, QImage::Format_RGB32);
        image.fill(Qt::red);
        QByteArray out;
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPG");
        return out;
    }();
    return bytes;
}

FixtureServer::FixtureServer() : m_state(std::make_unique<State>())
{
    State *s = m_state.get();
    httplib::Server &srv = s->server;
    const std::string jpeg = Jpeg().toStdString();

    // Runs before the route is chosen, so paths without a route are logged too. The path excludes
    // the query: "/big?n=5" is logged as "/big". Unhandled lets normal routing go on.
    srv.set_pre_routing_handler([s](const httplib::Request &req, httplib::Response &) {
        std::lock_guard<std::mutex> guard(s->lock);
        s->requests << QString::fromStdString(req.path);
        s->clientPorts.insert(req.remote_port);
        return httplib::Server::HandlerResponse::Unhandled;
    });
    srv.Get("/text", [](const httplib::Request &, httplib::Response &res) { res.set_content("hello", "text/plain"); });
    // jpeg is captured by value, as the local string is gone once the constructor returns.
    srv.Get(R"(/pic/(.*))", [jpeg](const httplib::Request &, httplib::Response &res) {
        res.set_content(jpeg, "image/jpeg");
    });
    srv.Get(R"(/status/(\d+)/(.*))", [](const httplib::Request &req, httplib::Response &res) {
        res.status = std::stoi(req.matches[1]);
        res.set_content("error", "text/plain");
    });
    srv.Get(R"(/html/(.*))", [](const httplib::Request &, httplib::Response &res) {
        res.set_content("<html><body>Not a picture</body></html>", "text/html");
    });
    srv.Get(R"(/redirect/(.*))", [](const httplib::Request &req, httplib::Response &res) {
        res.set_redirect("/pic/" + req.matches[1].str());
    });
    srv.Get("/redirect-file", [](const httplib::Request &, httplib::Response &res) {
        res.set_redirect("file:///etc/hostname");
    });
    // Occupies a server thread while it waits. Nothing is sent until the handler returns, so the
    // client sees no headers either.
    srv.Get(R"(/stall/(.*))", [s, jpeg](const httplib::Request &, httplib::Response &res) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!s->released.load() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        res.set_content(jpeg, "image/jpeg");
    });
    // n must be present and numeric, since std::stoul throws on empty text.
    srv.Get("/big", [](const httplib::Request &req, httplib::Response &res) {
        res.set_content(std::string(std::stoul(req.get_param_value("n")), 'x'), "application/octet-stream");
    });
    srv.Get("/big-chunked", [](const httplib::Request &req, httplib::Response &res) {
        const size_t total = std::stoul(req.get_param_value("n"));
        // The provider is called again and again with the bytes sent so far as offset. For n=5000
        // it sends 4096, then 904, then finds offset at total and ends the body with done().
        res.set_chunked_content_provider("application/octet-stream",
                                         [total](size_t offset, httplib::DataSink &sink) {
                                             if (offset >= total) {
                                                 sink.done();
                                                 return true;
                                             }
                                             const std::string chunk(std::min<size_t>(4096, total - offset), 'y');
                                             return sink.write(chunk.data(), chunk.size());
                                         });
    });

    srv.Get("/trickle", [s](const httplib::Request &req, httplib::Response &res) {
        const size_t total = std::stoul(req.get_param_value("n"));
        const int everyMs = std::stoi(req.get_param_value("ms"));
        // Each call sends one byte until total is reached, so n=10 with ms=40 takes about 400 ms.
        res.set_content_provider(total, "text/plain", [s, everyMs](size_t, size_t, httplib::DataSink &sink) {
            // Returning false breaks off the answer short of its declared length. Otherwise
            // shutdown would have to wait for the remaining bytes.
            if (s->released.load())
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(everyMs));
            return sink.write("z", 1);
        });
    });

    // Binding here, before the thread starts, makes the port known to url() at once. If it fails,
    // no thread is started and isRunning() is false.
    m_port = srv.bind_to_any_port("127.0.0.1");
    if (m_port > 0) {
        s->thread = std::thread([s] { s->server.listen_after_bind(); });
        // stop() before the accept loop runs would be missed and leave the loop running.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!srv.is_running() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The thread exists in this case, yet isRunning() reports false; the destructor still
        // joins it.
        if (!srv.is_running())
            m_port = 0;
    }
}

FixtureServer::~FixtureServer()
{
    // Has to come before the join: a handler still in its stall loop could otherwise hold up the
    // end of the server for up to 120 s.
    m_state->released = true;
    m_state->server.stop();
    if (m_state->thread.joinable())
        m_state->thread.join();
}

QString FixtureServer::url(const QString &path) const
{
    // path goes in last, so percent escapes in it are not mistaken for place markers by another
    // arg(). It must begin with "/".
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
}

QStringList FixtureServer::requests() const
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    return m_state->requests;
}

int FixtureServer::countRequests(const QString &prefix) const
{
    // requests() takes the lock itself and returns a copy; locking here as well would deadlock, as
    // std::mutex is not recursive. A prefix "/big" also counts "/big-chunked".
    int n = 0;
    for (const QString &path : requests())
        n += path.startsWith(prefix) ? 1 : 0;
    return n;
}

int FixtureServer::countConnections() const
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    return int(m_state->clientPorts.size());
}

void FixtureServer::releaseStalled()
{
    // Also cuts off running "/trickle" answers, which check the same flag.
    m_state->released = true;
}
