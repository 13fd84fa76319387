#pragma once

// The server's task queue: a pool of threads that serve requests, and the
// idle connections beside it, which wait without a thread and go back to
// the pool when their next request arrives.

#include "idle_connections.h"

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

namespace mirelo {

class ConnectionQueue : public httplib::TaskQueue
{
public:
    using Serve = std::function<void(socket_t sock, std::size_t requestsLeft, std::string head)>;

    ConnectionQueue(std::size_t threads, const IdleConnections::Limits &limits, Serve serve);

    void enqueue(std::function<void()> task) override;
    void shutdown() override;

    // The connection waits for its next request without a thread; it is
    // served again (serve, on a pool thread) once the request's head is whole.
    void park(socket_t sock, std::size_t requestsLeft, std::string head);

private:
    httplib::ThreadPool m_pool;
    Serve m_serve;
    IdleConnections m_idle;
};

} // namespace mirelo
