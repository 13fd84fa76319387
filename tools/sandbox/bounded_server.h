#pragma once

// cpp-httplib's server with every connection bounded: a request may be at
// most so many bytes (request line, headers and body together) and must
// arrive within so much time, and an idle kept-alive connection is closed
// soon. cpp-httplib alone reads a header line or a body of any size into
// memory and lets a connection that trickles a byte at a time hold a pool
// thread for ever. A connection holds a thread only while a whole request
// head is there to be answered: one that waits, or trickles its request,
// holds none.

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>

namespace mirelo {

class ConnectionQueue;

class BoundedServer : public httplib::Server
{
public:
    struct Limits
    {
        std::size_t requestBytes = 64 * 1024;
        std::chrono::milliseconds requestTime{5000}; // from a request's first byte to its last
        std::chrono::milliseconds readStall{2000};   // no byte for this long
        std::chrono::milliseconds idle{5000};        // between requests of a kept-alive connection
        std::chrono::milliseconds writeStall{5000};
    };

    // threads serve requests; a connection waiting for its next request
    // holds none of them (ConnectionQueue).
    BoundedServer(const Limits &limits, std::size_t threads);

    // cpp-httplib's binding, with a listen backlog for bursts of connections:
    // its own is 5, and a burst past it is answered with SYN cookies whose
    // final ACK the kernel drops while the accept queue is full. A client that
    // then waits for the server to speak first (or an idle one) is left on a
    // connection the sandbox never saw.
    int bindToAnyPort(const std::string &host);
    bool bindToPort(const std::string &host, int port);

    // Called from a handler: the connection of the request being answered on
    // this thread is closed once its response is out (for a request whose
    // body was not read).
    static void closeAfterResponse();

private:
    // cpp-httplib's per-connection loop, replaced (a private virtual of the base).
    bool process_and_close_socket(socket_t sock) override;
    // Serves the connection's requests while whole ones are there (head: what
    // was read of the next already); parks it when none is.
    void serve(socket_t sock, std::size_t requestsLeft, std::string head);

    bool widenBacklog();

    Limits m_limits;
    std::atomic<ConnectionQueue *> m_queue{nullptr}; // made by listen, alive while it runs
};

} // namespace mirelo
