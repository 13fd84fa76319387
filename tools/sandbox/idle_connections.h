#pragma once

// Connections that wait for their next request, held by one thread that
// polls them all instead of by a pool thread each: hundreds of idle
// connections then cost no thread that a request needs. A connection that
// becomes readable is handed back (resume); one idle past the limit, or left
// when the server stops, is closed.

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace mirelo {

class IdleConnections
{
public:
    using Resume = std::function<void(socket_t sock, std::size_t requestsLeft)>;

    IdleConnections(std::chrono::milliseconds idle, Resume resume);
    ~IdleConnections();
    IdleConnections(const IdleConnections &) = delete;
    IdleConnections &operator=(const IdleConnections &) = delete;

    // Takes the connection over until it is readable or past the idle limit.
    // After stop, the connection is closed at once.
    void park(socket_t sock, std::size_t requestsLeft);

    // Closes every parked connection; nothing is resumed afterwards.
    void stop();

private:
    struct Parked
    {
        socket_t sock;
        std::size_t requestsLeft;
        std::chrono::steady_clock::time_point deadline;
    };

    void run();
    void wake();

    const std::chrono::milliseconds m_idle;
    const Resume m_resume;
    std::mutex m_mutex;
    std::vector<Parked> m_incoming; // parked since the poller last looked
    bool m_stopped = false;
    int m_wakeFd = -1;
    std::thread m_thread;
};

} // namespace mirelo
