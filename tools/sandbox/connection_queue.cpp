/*
 * Joins a thread pool to the set of waiting connections: parked sockets wait in m_idle, and its
 * callback turns each one that is ready into a pool task.
 */
#include "connection_queue.h"

namespace mirelo {

ConnectionQueue::ConnectionQueue(std::size_t threads, const IdleConnections::Limits &limits, Serve serve)
    : m_pool(threads)
    , m_serve(std::move(serve))
    , m_idle(limits, [this](socket_t sock, std::size_t requestsLeft, std::string head) {
        // Only queues the work, since serving here would hold up the thread that watches all the
        // parked connections.
        m_pool.enqueue([this, sock, requestsLeft, head = std::move(head)]() mutable {
            m_serve(sock, requestsLeft, std::move(head));
        });
    })
{
}

void ConnectionQueue::enqueue(std::function<void()> task)
{
    m_pool.enqueue(std::move(task));
}

void ConnectionQueue::shutdown()
{
    // Nothing is handed to the pool once it stops.
    m_idle.stop();
    m_pool.shutdown();
}

void ConnectionQueue::park(socket_t sock, std::size_t requestsLeft, std::string head)
{
    m_idle.park(sock, requestsLeft, std::move(head));
}

} // namespace mirelo
