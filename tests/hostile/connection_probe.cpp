/*
 * Listens on a loopback port and counts the connections accepted there. The constructor binds and
 * starts a polling thread, which shares the heap-held State with the owner through atomics; the
 * destructor stops it.
 */
#include "connection_probe.h"

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace mirelo {

struct ConnectionProbe::State
{
    int fd = -1;
    std::thread thread;
    std::atomic<bool> stop{false};
    std::atomic<int> connections{0};
};

ConnectionProbe::ConnectionProbe() : m_state(std::make_unique<State>())
{
    State *s = m_state.get();
    s->fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s->fd < 0)
        return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, which getsockname reads back below; if any call
    // fails, port() stays 0 and no thread starts.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(s->fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(s->fd, 8) != 0 ||
        ::getsockname(s->fd, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return;
    m_port = ntohs(address.sin_port);
    s->thread = std::thread([s] {
        while (!s->stop.load()) {
            pollfd p{s->fd, POLLIN, 0};
            // The 20 ms timeout lets the loop notice stop when nobody connects.
            if (::poll(&p, 1, 20) > 0) {
                const int client = ::accept(s->fd, nullptr, nullptr);
                if (client >= 0) {
                    ++s->connections;
                    ::close(client);
                }
            }
        }
    });
}

ConnectionProbe::~ConnectionProbe()
{
    m_state->stop = true;
    // Not joinable after a failed setup. Joining precedes the close and State's release, since the
    // thread uses both.
    if (m_state->thread.joinable())
        m_state->thread.join();
    if (m_state->fd >= 0)
        ::close(m_state->fd);
}

int ConnectionProbe::connections() const
{
    return m_state->connections.load();
}

} // namespace mirelo
