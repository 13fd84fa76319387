/*
 * Runs a TLS server on the loopback address that speaks just enough HTTP/2 to answer each new
 * stream with a 200 head and then send filler DATA without end, even on streams the client has
 * reset. The constructor takes a free port and starts an accepting thread, which gives each
 * connection a thread of its own. That thread alternates between handling the client's frames and
 * sending one piece of DATA, within the flow-control windows. Shared counters record what was sent
 * and what the client gave back. Shutdown sets the stop flag, joins the threads and only then
 * closes the sockets.
 */
#include "flooding_h2_server.h"

#include <QFile>
#include <algorithm>
#include <arpa/inet.h>
#include <cstring>
#include <map>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace mirelo {

namespace hostile {

namespace {

constexpr int DataPiece = 16384; // the largest frame without a SETTINGS change

// The client's list is a row of names, each after a length byte. With "http/1.1" first, i goes
// from 0 to 9 and finds "h2" there. The length is checked before the comparison, so a cut-off name
// is not read past its end. Without a match the handshake goes on with no protocol chosen.
int selectH2(SSL *, const unsigned char **out, unsigned char *outLength, const unsigned char *in, unsigned int inLength,
             void *)
{
    for (unsigned int i = 0; i < inLength;) {
        const unsigned int length = in[i];
        if (i + 1 + length <= inLength && length == 2 && std::memcmp(in + i + 1, "h2", 2) == 0) {
            *out = in + i + 1;
            *outLength = 2;
            return SSL_TLSEXT_ERR_OK;
        }
        i += 1 + length;
    }
    return SSL_TLSEXT_ERR_NOACK;
}

// The head is nine bytes: a 24-bit length, type, flags and a 31-bit stream number, high byte
// first. 16384 is written as 00 40 00. The payload must be shorter than 2^24 bytes, since the
// length field holds no more.
std::string frame(unsigned char type, unsigned char flags, quint32 stream, const std::string &payload)
{
    std::string out(9, '\0');
    const size_t length = payload.size();
    out[0] = char(length >> 16);
    out[1] = char(length >> 8);
    out[2] = char(length);
    out[3] = char(type);
    out[4] = char(flags);
    out[5] = char((stream >> 24) & 0x7F);
    out[6] = char(stream >> 16);
    out[7] = char(stream >> 8);
    out[8] = char(stream);
    return out + payload;
}

// The caller makes sure that four bytes exist at this place. Each goes through uchar, because a
// signed char such as 0x88 would otherwise fill the upper bits with ones.
quint32 word32(const std::string &s, size_t at)
{
    return (quint32(uchar(s[at])) << 24) | (quint32(uchar(s[at + 1])) << 16) | (quint32(uchar(s[at + 2])) << 8) |
           quint32(uchar(s[at + 3]));
}

} // namespace

// The context is freed with the server's members, which happens after the destructor's body has
// joined the threads that use it.
struct FloodingH2Server::Tls
{
    SSL_CTX *context = nullptr;
    ~Tls()
    {
        if (context)
            SSL_CTX_free(context);
    }
};

FloodingH2Server::FloodingH2Server(const QString &certificateFile, const QString &keyFile) : m_tls(std::make_unique<Tls>())
{
    m_tls->context = SSL_CTX_new(TLS_server_method());
    // A failure here or at the socket calls below returns before the thread starts. The destructor
    // copes with that, as it tests the thread and the listener first.
    if (!m_tls->context ||
        SSL_CTX_use_certificate_chain_file(m_tls->context, QFile::encodeName(certificateFile).constData()) != 1 ||
        SSL_CTX_use_PrivateKey_file(m_tls->context, QFile::encodeName(keyFile).constData(), SSL_FILETYPE_PEM) != 1)
        return;
    SSL_CTX_set_alpn_select_cb(m_tls->context, selectH2, nullptr);
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port in the address is zero, so the system picks a free one and getsockname reads it
    // back.
    if (::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 64) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return;
    m_port = ntohs(address.sin_port);
    m_acceptor = std::thread([this] { acceptLoop(); });
}

FloodingH2Server::~FloodingH2Server()
{
    m_stop = true;
    // The acceptor goes first: once it has ended, nothing adds to m_open or m_threads, and the
    // joins below can walk the list without the lock.
    if (m_acceptor.joinable())
        m_acceptor.join();
    {
        std::lock_guard<std::mutex> guard(m_lock);
        for (const int fd : m_open)
            ::shutdown(fd, SHUT_RDWR); // ends a write that waits for the client
    }
    for (std::thread &t : m_threads)
        t.join();
    // Descriptors are closed only after their threads have ended. Closed earlier, a number could
    // be given to another file while a thread still used it.
    for (const int fd : m_open)
        ::close(fd);
    if (m_listener >= 0)
        ::close(m_listener);
}

void FloodingH2Server::acceptLoop()
{
    while (!m_stop) {
        pollfd entry{m_listener, POLLIN, 0};
        // The 50 ms limit lets the loop notice m_stop when no client comes.
        if (::poll(&entry, 1, 50) <= 0)
            continue;
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        std::lock_guard<std::mutex> guard(m_lock);
        // The descriptor is recorded before its thread starts, so the destructor can shut down
        // every connection that has a thread.
        m_open.push_back(fd);
        m_threads.emplace_back([this, fd] { serve(fd); });
    }
}

void FloodingH2Server::serve(int fd)
{
    ++m_connections;
    ++m_live;
    // The guard lowers the live count on both ways out, including a failed handshake.
    struct Ended
    {
        std::atomic<int> &live;
        ~Ended() { --live; }
    } ended{m_live};
    SSL *ssl = SSL_new(m_tls->context);
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) != 1) {
        SSL_free(ssl);
        return;
    }
    auto send = [&](const std::string &bytes) { return SSL_write(ssl, bytes.data(), int(bytes.size())) == int(bytes.size()); };
    std::string in;
    bool preface = false;
    // 65535 is HTTP/2's starting window for the connection and for each stream, until the client
    // changes it.
    qint64 connectionWindow = 65535;
    qint64 initialWindow = 65535;
    std::map<quint32, qint64> windows; // of streams not reset
    std::vector<quint32> streams;      // every stream seen, reset or not
    const std::string piece(DataPiece, 'x');
    bool open = send(frame(4, 0, 0, std::string())); // our SETTINGS: none
    size_t next = 0;
    while (open && !m_stop) {
        // Whatever the client has sent.
        for (;;) {
            pollfd entry{fd, POLLIN, 0};
            // Bytes that OpenSSL has already decrypted are invisible to poll, so SSL_pending is
            // asked first. Otherwise a frame could lie there unread.
            if (SSL_pending(ssl) <= 0 && ::poll(&entry, 1, 0) <= 0)
                break;
            char buffer[16384];
            const int n = SSL_read(ssl, buffer, sizeof buffer);
            if (n <= 0) {
                open = false;
                break;
            }
            in.append(buffer, size_t(n));
        }
        // The client's fixed 24-byte opening is dropped before the first frame is parsed.
        if (!preface && in.size() >= 24) {
            in.erase(0, 24);
            preface = true;
        }
        while (open && preface && in.size() >= 9) {
            const size_t length = (size_t(uchar(in[0])) << 16) | (size_t(uchar(in[1])) << 8) | uchar(in[2]);
            // An incomplete frame stays in the buffer until a later read brings the rest.
            if (in.size() < 9 + length)
                break;
            const unsigned char type = uchar(in[3]);
            const unsigned char flags = uchar(in[4]);
            const quint32 stream = word32(in, 5) & 0x7FFFFFFF;
            const std::string payload = in.substr(9, length);
            in.erase(0, 9 + length);
            switch (type) {
            case 1: // HEADERS: a request; its answer's head is ":status: 200" (static table entry 8)
                // A second HEADERS on a known stream gets no second answer. Flag 0x4 ends the
                // headers but not the stream, so DATA can follow.
                if (!windows.count(stream)) {
                    windows[stream] = initialWindow;
                    streams.push_back(stream);
                    ++m_streams;
                    open = send(frame(1, 0x4, stream, std::string(1, char(0x88))));
                }
                break;
            case 3: // RST_STREAM: its window no longer counts, its DATA goes on
                windows[stream] = -1;
                break;
            case 4: // SETTINGS
                if (!(flags & 0x1)) {
                    for (size_t at = 0; at + 6 <= payload.size(); at += 6) {
                        const int id = (uchar(payload[at]) << 8) | uchar(payload[at + 1]);
                        if (id == 4) {
                            const qint64 value = word32(payload, at + 2);
                            // Open streams move by the difference, which keeps what they have
                            // already used. A stream with 49151 left of 65535 gets 114688 when the
                            // new value is 131072.
                            for (auto &w : windows)
                                if (w.second >= 0)
                                    w.second += value - initialWindow;
                            initialWindow = value;
                        }
                    }
                    open = send(frame(4, 0x1, 0, std::string()));
                }
                break;
            case 6: // PING
                if (!(flags & 0x1))
                    open = send(frame(6, 0x1, 0, payload));
                break;
            case 7: // GOAWAY
                open = false;
                break;
            case 8: { // WINDOW_UPDATE
                const qint64 increment = payload.size() >= 4 ? (word32(payload, 0) & 0x7FFFFFFF) : 0;
                // Stream 0 stands for the whole connection, and only these increments count as
                // acknowledged.
                if (stream == 0) {
                    connectionWindow += increment;
                    m_acknowledged += increment;
                } else if (windows.count(stream) && windows[stream] >= 0) {
                    windows[stream] += increment;
                }
                break;
            }
            default:
                break;
            }
        }
        // One piece of DATA for the next stream the windows allow.
        bool wrote = false;
        for (size_t tried = 0; open && tried < streams.size() && !wrote; ++tried) {
            // next is kept between rounds, so the streams take turns: with three of them, a value
            // of 4 picks index 1.
            const quint32 stream = streams[next++ % streams.size()];
            // A reset stream counts as having room for a full piece, so only the connection's
            // window holds it back.
            const qint64 streamWindow = windows[stream] < 0 ? DataPiece : windows[stream];
            const qint64 n = std::min<qint64>({DataPiece, connectionWindow, streamWindow});
            if (n <= 0)
                continue;
            // No flag is set, so the stream stays open for more DATA.
            open = send(frame(0, 0, stream, piece.substr(0, size_t(n))));
            connectionWindow -= n;
            if (windows[stream] >= 0)
                windows[stream] -= n;
            m_data += n;
            wrote = true;
        }
        // With no window open, the loop waits up to 20 ms for the client instead of spinning.
        if (!wrote && open) {
            pollfd entry{fd, POLLIN, 0};
            ::poll(&entry, 1, 20);
        }
    }
    // SSL_free leaves the descriptor open. It is only shut down here, because m_open still lists
    // it and the destructor closes it.
    SSL_free(ssl);
    ::shutdown(fd, SHUT_RDWR);
}

} // namespace hostile

} // namespace mirelo
