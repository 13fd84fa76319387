#pragma once

// ConnectionFloor: the least a page of pictures can cost over HTTP/1.1 with
// six connections a host, as a browser is allowed: one libcurl multi handle
// fetches the signed search answer, then the 40 pictures named in it (their
// redirects followed), all at once, at most six connections a host. Nothing
// is decoded, stored or painted.
//
// Kept connections (the default) are reused from run to run, as the client's
// picture loader and gateway connection and a warm browser reuse theirs;
// fresh ones are opened for each run, as on a first visit. Over HTTP/2 (TLS,
// ALPN) the transfers to a host share its connection, multiplexed, as a
// browser's do; every answer must then have come over HTTP/2.

#include <QByteArray>
#include <QString>
#include <functional>
#include <vector>

namespace mirelo {

namespace bench {

struct FloorRun
{
    double ms = -1;                  // from the start to the last picture received
    double answerMs = -1;            // the search answer received
    std::vector<double> arrivalsMs;  // each picture received, in the answer's order
    QString error;                   // empty when every picture arrived
};

class ConnectionFloor
{
public:
    static constexpr long ConnectionsPerHost = 6;
    enum class Protocol { Http1, Http2 };

    explicit ConnectionFloor(bool keepConnections = true, Protocol protocol = Protocol::Http1);
    ~ConnectionFloor();
    ConnectionFloor(const ConnectionFloor &) = delete;
    ConnectionFloor &operator=(const ConnectionFloor &) = delete;

    // One run; buildSearch gives the signed search address and is timed too
    // (the client signs its request after the command).
    FloorRun run(const std::function<QString()> &buildSearch, int expectedPictures);

private:
    void *newMulti() const;
    void *newEasy(void *fetch) const;

    bool m_keepConnections;
    Protocol m_protocol;
    void *m_multi = nullptr; // CURLM, kept between runs with kept connections
};

} // namespace bench

} // namespace mirelo
