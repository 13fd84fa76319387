#pragma once

// A small HTTP server on 127.0.0.1 (a free port), for tests only. Each test
// puts up the answers it needs under paths of its choice; the server records
// every request, the connections it saw and how many body bytes each route sent.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace httplib {
struct Request;
struct Response;
}

namespace mirelo {

namespace testsupport {

class FixtureServer
{
public:
    using Handler = std::function<void(const httplib::Request &, httplib::Response &)>;
    using Filler = std::function<QByteArray(qint64 offset, qint64 length)>;

    // An idle kept-alive connection holds the server's end for up to keepAliveSeconds.
    explicit FixtureServer(int keepAliveSeconds = 5);
    ~FixtureServer();
    FixtureServer(const FixtureServer &) = delete;
    FixtureServer &operator=(const FixtureServer &) = delete;

    bool isRunning() const { return m_port > 0; }
    int port() const { return m_port; }
    QString url(const QString &path = QString()) const; // http://127.0.0.1:PORT + path

    // Each route's path is a regular expression that the whole request path
    // must match; the first route put up that matches answers, none is a 404.
    // Routes may be put up while the server runs.

    // Any answer, written by the test (the request's matches hold the path's groups).
    void handle(const QString &path, const Handler &handler);
    // Exactly these bytes, with this status.
    void serve(const QString &path, const QByteArray &body, const QString &contentType = QStringLiteral("text/xml"),
               int status = 200);
    // 200 with size bytes made by fill(offset, length), sent in pieces; with
    // declareLength the length is announced, otherwise the body is chunked.
    // Stops sending as soon as the client goes away.
    void serveGenerated(const QString &path, qint64 size, bool declareLength, const Filler &fill);
    // A redirect (302) to any address, file: and friends included; $1... in
    // location stand for the path's groups.
    void redirect(const QString &path, const QString &location);
    // /loop/N redirects to /loop/N+1 without end.
    void redirectLoop();
    // Announces declaredLength bytes, sends body, then closes the connection.
    void serveCut(const QString &path, const QByteArray &body, qint64 declaredLength);
    // 200 with body (its length declared), one byte every everyMs, until the
    // client goes away, the stalled answers are released or the server stops.
    void serveTrickle(const QString &path, const QByteArray &body, int everyMs,
                      const QString &contentType = QStringLiteral("text/xml"));
    // Sends headers and nothing else until released or the server stops (at most 120 s).
    void serveStall(const QString &path);
    // Sends nothing at all until released or the server stops (at most 120 s), then answers with handler.
    void handleHeld(const QString &path, const Handler &handler);
    void serveHeld(const QString &path, const QByteArray &body, const QString &contentType);
    // 200 with body, its first byte sent after delayMs, or never once the
    // stalled answers are released or the server stops.
    void serveSlow(const QString &path, const QByteArray &body, int delayMs,
                   const QString &contentType = QStringLiteral("image/jpeg"));
    void releaseStalled();
    int heldCount() const; // requests of handleHeld routes waiting right now

    QStringList requests() const; // paths, in arrival order
    int countRequests(const QString &prefix) const;
    int countConnections() const;                 // distinct client ports seen so far
    qint64 bytesSent(const QString &path) const; // body bytes handed to the connection, by route

private:
    struct State;
    std::unique_ptr<State> m_state;
    int m_port = 0;
};

} // namespace testsupport

} // namespace mirelo
