#pragma once

// Connections that wait for their next request, held by one thread that
// polls them all instead of by a pool thread each: hundreds of idle
// connections then cost no thread that a request needs. The poller also reads
// the request's head as it comes, however slowly, and hands the connection
// back (resume) only with a whole head in hand, so a client that trickles its
// request holds no thread either. A connection idle past the limit, one whose
// head is not whole within the request time, or one left when the server
// stops is closed.

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace mirelo {

// Whether bytes hold a request's whole head (up to its empty line), or as
// many bytes as a request may have, so that the server refuses it.
bool requestHeadComplete(const std::string &bytes, std::size_t requestBytes);

class IdleConnections
{
public:
    using Resume = std::function<void(socket_t sock, std::size_t requestsLeft, std::string head)>;

    struct Limits
    {
        std::chrono::milliseconds idle;        // no byte of a next request
        std::chrono::milliseconds requestTime; // from the head's first byte to its end
        std::size_t requestBytes;
    };

    IdleConnections(const Limits &limits, Resume resume);
    ~IdleConnections();
    IdleConnections(const IdleConnections &) = delete;
    IdleConnections &operator=(const IdleConnections &) = delete;

    // Takes the connection over until a request's head is whole (head: what
    // of it has been read already) or a limit is passed. After stop, the
    // connection is closed at once.
    void park(socket_t sock, std::size_t requestsLeft, std::string head);

    // Closes every parked connection; nothing is resumed afterwards.
    void stop();

private:
    struct Parked
    {
        socket_t sock;
        std::size_t requestsLeft;
        std::chrono::steady_clock::time_point deadline;
        std::string head;
    };

    // Reads what the connection has; false when it ended or failed.
    bool readHead(Parked &p);

    void run();
    void wake();

    const Limits m_limits;
    const Resume m_resume;
    std::mutex m_mutex;
    std::vector<Parked> m_incoming; // parked since the poller last looked
    bool m_stopped = false;
    int m_wakeFd = -1;
    std::thread m_thread;
};

} // namespace mirelo
