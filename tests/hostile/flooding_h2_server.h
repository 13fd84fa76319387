#pragma once

// An HTTP/2 picture host over TLS that answers every request with a status
// 200 and then sends DATA for ever: on every stream it has seen, in turn,
// also once the client has reset it (RST_STREAM is ignored, and so is the
// window of a reset stream); only the connection's window is kept, so the
// client's HTTP/2 layer has no protocol error to end the connection for. The
// DATA it writes is what the client's connections were made to take in.

#include <QString>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace mirelo {

namespace hostile {

class FloodingH2Server
{
public:
    FloodingH2Server(const QString &certificateFile, const QString &keyFile);
    ~FloodingH2Server();
    bool isRunning() const { return m_port > 0; }
    int port() const { return m_port; }
    qint64 acknowledgedBytes() const { return m_acknowledged; } // the window granted on the connections
    qint64 dataBytes() const { return m_data; }                  // DATA payload written
    int connections() const { return m_connections; }
    int streams() const { return m_streams; }
    int liveConnections() const { return m_live; } // not yet ended by the client

private:
    void acceptLoop();
    void serve(int fd);

    struct Tls;
    std::unique_ptr<Tls> m_tls;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<qint64> m_acknowledged{0};
    std::atomic<qint64> m_data{0};
    std::atomic<int> m_connections{0};
    std::atomic<int> m_streams{0};
    std::atomic<int> m_live{0};
    std::mutex m_lock;
    std::vector<int> m_open;
    std::vector<std::thread> m_threads;
    std::thread m_acceptor;
};

} // namespace hostile

} // namespace mirelo
