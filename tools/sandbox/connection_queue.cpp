#include "connection_queue.h"

namespace mirelo {

ConnectionQueue::ConnectionQueue(std::size_t threads, std::chrono::milliseconds idle, Serve serve)
    : m_pool(threads)
    , m_serve(std::move(serve))
    , m_idle(idle, [this](socket_t sock, std::size_t requestsLeft) {
        m_pool.enqueue([this, sock, requestsLeft] { m_serve(sock, requestsLeft); });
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

void ConnectionQueue::park(socket_t sock, std::size_t requestsLeft)
{
    m_idle.park(sock, requestsLeft);
}

} // namespace mirelo
