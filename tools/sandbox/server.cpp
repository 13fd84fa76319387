/*
 * Serves a catalogue over HTTP as gateway answers, item pictures and HTML pages. bind() must
 * succeed before run(): it opens the log, installs the routes, takes the port and then fixes the
 * addresses written into answers. A request first passes the pre-routing handler, which refuses,
 * logs and delays, and then reaches its route. Handlers run on several threads and share the
 * catalogue, the picture cache, the log and an atomic picture counter.
 */
#include "server.h"

#include "bounded_server.h"
#include "methods.h"
#include "pages.h"
#include "text_util.h"

#include <httplib.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace mirelo {

namespace {

const char *const HtmlType = "text/html; charset=utf-8";

std::string stdBytes(const QByteArray &bytes) { return std::string(bytes.constData(), size_t(bytes.size())); }

// Index 1 is the first group of the route's pattern; index 0 would be the whole path. The patterns
// allow at most 15 digits, which fit a qint64 without overflow.
qint64 numberMatch(const httplib::Request &request, int index = 1)
{
    return QString::fromStdString(request.matches[index].str()).toLongLong();
}

// Gives the host as it can stand in a link. The wildcard addresses are for listening only, so
// loopback replaces them. An IPv6 address needs brackets to keep its colons apart from the port:
// "fe80::1" becomes "[fe80::1]".
QString hostForAddresses(const QString &host)
{
    if (host == QLatin1String("0.0.0.0"))
        return QStringLiteral("127.0.0.1");
    if (host == QLatin1String("::"))
        return QStringLiteral("[::1]");
    if (host.contains(QLatin1Char(':')))
        return QLatin1Char('[') + host + QLatin1Char(']');
    return host;
}

// Empty HTML means there is no such page. The body is left empty on purpose, because the error
// handler fills in the not-found page only for a 404 without a body.
void setHtml(httplib::Response &response, const QByteArray &html)
{
    if (html.isEmpty()) {
        response.status = 404;
        return;
    }
    response.set_content(stdBytes(html), HtmlType);
}

} // namespace

SandboxServer::SandboxServer(const SandboxOptions &options)
    : m_options(options),
      m_catalogue(options.seed, options.items),
      m_pictures(options.seed, 1024),
      // Enough threads for a browser, a few picture workers and the gateway
      // at once, with room to spare: a connection that trickles its request
      // holds its thread for a few seconds at most, an idle one none.
      m_server(std::make_unique<BoundedServer>(BoundedServer::Limits{}, 64))
{
}

// Defined here because the header only declares BoundedServer, and unique_ptr needs the complete
// type to delete it.
SandboxServer::~SandboxServer() = default;

bool SandboxServer::bind(QString *error)
{
    // Comes before the port is taken, so an unwritable log file fails without having bound
    // anything.
    if (!m_options.logFile.isEmpty() && !m_log.open(m_options.logFile)) {
        *error = QStringLiteral("cannot write the log file %1").arg(m_options.logFile);
        return false;
    }
    // Connections stay open for the keep-alive fetches of the benchmarks.
    m_server->set_keep_alive_max_count(1000);
    // Headers and body go out in separate writes; without this, Nagle's rule
    // holds the body back for the client's delayed ACK (about 40 ms) on every
    // request after the first of a kept-alive connection.
    m_server->set_tcp_nodelay(true);
    // The handlers capture this, so the object must stay in place and outlive the serving.
    setUpRoutes();
    const std::string host = m_options.host.toStdString();
    if (m_options.port == 0) {
        m_port = m_server->bindToAnyPort(host);
        if (m_port <= 0) {
            *error = QStringLiteral("cannot listen on %1").arg(m_options.host);
            return false;
        }
    } else {
        if (!m_server->bindToPort(host, m_options.port)) {
            // Saved at once, since building the message could change errno.
            const int reason = errno;
            *error = QStringLiteral("cannot listen on %1:%2: %3")
                         .arg(m_options.host)
                         .arg(m_options.port)
                         .arg(reason == EADDRINUSE ? QStringLiteral("address in use")
                                                   : QString::fromLocal8Bit(std::strerror(reason)));
            return false;
        }
        m_port = m_options.port;
    }
    // Needs the final m_port, which for port 0 is known only after binding. Until this point
    // baseUrl() is empty.
    const QString ownBase = QStringLiteral("http://%1:%2").arg(hostForAddresses(m_options.host)).arg(m_port);
    m_addresses = PublicAddresses(m_options.publicBase.isEmpty() ? ownBase : m_options.publicBase, m_options.pictureHosts);
    return true;
}

bool SandboxServer::run() { return m_server->listen_after_bind(); }

void SandboxServer::stop() { m_server->stop(); }

// Depends on the id alone, so an item behaves the same on every request: 14 redirects, 15 does
// not, unless the option redirects all of them.
bool SandboxServer::redirects(qint64 numIid) const { return m_options.redirectAllPictures || numIid % 7 == 0; }

void SandboxServer::answerPicture(qint64 numIid, httplib::Response &response)
{
    // Unknown items are answered before the counter moves, so they do not shift the point at which
    // the faults below begin.
    if (!m_catalogue.item(numIid)) {
        response.status = 404;
        return;
    }
    // fetch_add() returns the count before this request. With failPictureAfter at 3, indexes 0, 1
    // and 2 pass and the fourth and later requests fail; 0 fails from the start and a negative
    // value turns the fault off.
    const qint64 index = m_picturesServed.fetch_add(1);
    if (m_options.failPictureAfter >= 0 && index >= m_options.failPictureAfter) {
        response.status = 500;
        response.set_content("picture server failure\n", "text/plain");
        return;
    }
    // Sends a page in place of the picture without setting an error status, so a client has to
    // look at the type or the bytes to notice. When both faults apply, the failure above wins.
    if (m_options.htmlPictureAfter >= 0 && index >= m_options.htmlPictureAfter) {
        response.set_content(stdBytes(notFoundPageHtml(QStringLiteral("/pic/%1_b.jpg").arg(numIid))), HtmlType);
        return;
    }
    const QByteArray picture = m_pictures.picture(numIid);
    if (picture.isEmpty()) {
        response.status = 500;
        response.set_content("picture could not be drawn\n", "text/plain");
        return;
    }
    response.set_content(stdBytes(picture), "image/jpeg");
}

void SandboxServer::setUpRoutes()
{
    httplib::Server &server = *m_server;

    server.set_pre_routing_handler([this](const httplib::Request &request, httplib::Response &response) {
        // Everything here is read-only; a body is never wanted, and is
        // refused before it is read.
        if (request.method != "GET" && request.method != "HEAD") {
            response.status = 405;
            response.set_header("Allow", "GET, HEAD");
            response.set_content("method not allowed\n", "text/plain");
            // An unread body left on a kept-alive connection would be taken for the start of the
            // next request, so the connection must not be reused.
            BoundedServer::closeAfterResponse();
            return httplib::Server::HandlerResponse::Handled;
        }
        // Parsed from the raw target by the sandbox's own functions, which leave "+" as it is and
        // keep repeated names in order.
        const QueryParams params = parseQuery(QueryOfTarget(QByteArray::fromStdString(request.target)));
        QByteArray first = QByteArray::fromStdString(request.path);
        if (first == "/router/rest" && hasParam(params, "method"))
            first = paramValue(params, "method");
        m_log.write(first, params);
        // The delay comes after logging, so the log shows the arrival. It holds this connection's
        // thread and applies to all routes.
        if (m_options.delayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(m_options.delayMs));
        return httplib::Server::HandlerResponse::Unhandled;
    });

    server.set_error_handler(httplib::Server::HandlerWithResponse(
        [](const httplib::Request &request, httplib::Response &response) {
            // Other errors, and a 404 that already has a body, go out unchanged. Paths without a
            // route and the empty 404 answers of setHtml() and answerPicture() get the page.
            if (response.status != 404 || !response.body.empty())
                return httplib::Server::HandlerResponse::Unhandled;
            response.set_content(stdBytes(notFoundPageHtml(QString::fromStdString(request.path))), HtmlType);
            return httplib::Server::HandlerResponse::Handled;
        }));

    server.Get("/router/rest", [this](const httplib::Request &request, httplib::Response &response) {
        const QueryParams params = parseQuery(QueryOfTarget(QByteArray::fromStdString(request.target)));
        const RouterContext context{&m_catalogue, &m_addresses, m_options.appKey, m_options.appSecret,
                                    m_options.priceShiftPercent};
        response.set_content(stdBytes(answerRouterRequest(params, context)), "text/xml; charset=utf-8");
    });

    server.Get(R"(/pic/(\d{1,15})_b\.jpg)", [this](const httplib::Request &request, httplib::Response &response) {
        const qint64 id = numberMatch(request);
        // An unknown id skips the redirect and gets its 404 from answerPicture() directly. A
        // redirected request does not count as a served picture; the /img request that follows
        // does.
        if (m_catalogue.item(id) && redirects(id)) {
            response.set_redirect(
                QStringLiteral("%1/img/%2.jpg").arg(m_addresses.pictureBase(id)).arg(id).toStdString(), 302);
            return;
        }
        answerPicture(id, response);
    });

    // Never redirects, so a picture takes one redirect at most.
    server.Get(R"(/img/(\d{1,15})\.jpg)", [this](const httplib::Request &request, httplib::Response &response) {
        answerPicture(numberMatch(request), response);
    });

    server.Get(R"(/item/(\d{1,15}))", [this](const httplib::Request &request, httplib::Response &response) {
        setHtml(response, itemPageHtml(m_catalogue, m_addresses, numberMatch(request)));
    });

    server.Get(R"(/shop/(\d{1,15}))", [this](const httplib::Request &request, httplib::Response &response) {
        setHtml(response, shopPageHtml(m_catalogue, m_addresses, numberMatch(request)));
    });

    server.Get(R"(/channel/([A-Za-z]+))", [this](const httplib::Request &request, httplib::Response &response) {
        setHtml(response, channelPageHtml(m_catalogue, m_addresses, QString::fromStdString(request.matches[1].str())));
    });

    server.Get("/similar", [this](const httplib::Request &request, httplib::Response &response) {
        setHtml(response, similarPageHtml(m_catalogue, m_addresses, QString::fromStdString(request.get_param_value("q"))));
    });

    server.Get("/help", [](const httplib::Request &, httplib::Response &response) { setHtml(response, helpPageHtml()); });

    server.Get("/results", [this](const httplib::Request &request, httplib::Response &response) {
        bool ok = false;
        int page = QString::fromStdString(request.get_param_value("page")).toInt(&ok);
        // A missing page, one that is not a number, and 0 or less all show the first page.
        if (!ok || page < 1)
            page = 1;
        setHtml(response, resultsPageHtml(m_catalogue, m_addresses, QString::fromStdString(request.get_param_value("q")), page));
    });
}

} // namespace mirelo
