#pragma once

// A hostile HTTP server on 127.0.0.1 (a free port), for tests only. Each test
// puts up the answers it needs under paths of its choice; the server records
// every request and how many body bytes each route sent.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class HostileServer
{
public:
    HostileServer();
    ~HostileServer();
    bool isRunning() const { return m_port > 0; }
    int port() const { return m_port; }
    QString url(const QString &path) const; // http://127.0.0.1:PORT + path

    // 200 with exactly these bytes.
    void serve(const QString &path, const QByteArray &body, const QString &contentType = QStringLiteral("text/xml"));
    // 200 with size bytes made by fill(offset, length), sent in pieces; with
    // declareLength the length is announced, otherwise the body is chunked.
    // Stops sending as soon as the client goes away.
    using Filler = std::function<QByteArray(qint64 offset, qint64 length)>;
    void serveGenerated(const QString &path, qint64 size, bool declareLength, const Filler &fill);
    // A redirect (302) to any address, file: and friends included.
    void redirect(const QString &path, const QString &location);
    // /loop/N redirects to /loop/N+1 without end.
    void redirectLoop();
    // Announces declaredLength bytes, sends the first sentBytes of body, then closes the connection.
    void serveCut(const QString &path, const QByteArray &body, qint64 declaredLength);
    // 200 with body (its length declared), one byte every everyMs, until the
    // client goes away or the server stops.
    void serveTrickle(const QString &path, const QByteArray &body, int everyMs,
                      const QString &contentType = QStringLiteral("text/xml"));
    // Sends headers and nothing else until released or the server stops (at most 20 s).
    void serveStall(const QString &path);
    // Every path matching pattern (a regular expression): 200 with body,
    // sent after delayMs, or never once released or the server stops.
    void serveSlow(const QString &pattern, const QByteArray &body, int delayMs);
    void releaseStalled();

    QStringList requests() const; // paths, in arrival order
    int countRequests(const QString &prefix) const;
    qint64 bytesSent(const QString &path) const; // body bytes handed to the connection

private:
    struct State;
    std::unique_ptr<State> m_state;
    int m_port = 0;
};

// A plain TCP listener on 127.0.0.1 that counts the connections made to it,
// for addresses of other schemes (ftp, gopher) that must never be dialled.
class ConnectionProbe
{
public:
    ConnectionProbe();
    ~ConnectionProbe();
    int port() const { return m_port; }
    int connections() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
    int m_port = 0;
};

// A small, complete JPEG picture of width x height.
QByteArray MakeJpeg(int width = 16, int height = 16);

// A JPEG of about bytes bytes (a picture of noise) whose frame header claims
// width x height: the decoder allocates for the claim, the data covers a corner.
QByteArray JpegClaiming(int width, int height, int bytes = 8 * 1024);

// A progressive JPEG of side x side pixels of one colour with the given
// number of scans in all: the encoder's own scans, then its last scan
// repeated (a few bytes each). A decoder goes over every block of the
// picture once per scan.
QByteArray ProgressiveJpegWithScans(int side, int scans);

// jpeg followed by junk up to size bytes in all: the header still reads.
QByteArray WithJunkTail(const QByteArray &jpeg, qint64 size);
