#pragma once

// A small HTTP server on 127.0.0.1 (a free port) for the client's network tests.
//   /text                 200 "hello"
//   /pic/NAME             200 a small JPEG
//   /status/CODE/NAME     that status with a short text body
//   /html/NAME            200 with an HTML page
//   /redirect/NAME        302 to /pic/NAME
//   /redirect-file        302 to a file: address
//   /stall/NAME           sends nothing until released, the server stops or 120 s pass
//   /big?n=N              N bytes with a declared length
//   /big-chunked?n=N      N bytes in chunks, no declared length
//   /trickle?n=N&ms=M     N bytes with a declared length, one every M ms

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>

class FixtureServer
{
public:
    FixtureServer();
    ~FixtureServer();
    bool isRunning() const { return m_port > 0; }
    QString url(const QString &path) const; // http://127.0.0.1:PORT + path
    QStringList requests() const;           // paths served or being served, in order
    int countRequests(const QString &prefix) const;
    int countConnections() const;           // distinct client ports seen so far
    void releaseStalled();
    static QByteArray Jpeg();

private:
    struct State;
    std::unique_ptr<State> m_state;
    int m_port = 0;
};
