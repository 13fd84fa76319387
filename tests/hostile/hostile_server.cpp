/*
 * Makes JPEG bodies with unusual structure and serves them, or endless, cut, slow and silent
 * answers, from an HTTP server on the loopback address. The HostileServer constructor binds a port
 * and starts the listening thread; each serve or redirect method then adds a route whose handler
 * runs on a server thread. Handlers and test meet in State: a lock guards the request log and byte
 * counts, and an atomic flag, once set, ends every held answer for good. ConnectionProbe is
 * separate and works on bare TCP, counting connections without answering them.
 */
#include "hostile_server.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QMap>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <httplib.h>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// Largest piece serveGenerated asks its filler for: a body of 200000 bytes goes out as three
// pieces of 65536 and one of 3392.
constexpr qint64 Piece = 64 * 1024;

std::string Std(const QString &text)
{
    return text.toStdString();
}

} // namespace

QByteArray MakeJpeg(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return out;
}

// Encodes a small progressive picture, finds where its scans start, then repeats the last scan
// until the file holds the number asked for. If the encoder made 10 scans and 100 are wanted, the
// last one is appended 90 times. Returns an empty array if encoding fails, if no scan or end
// marker is found, or if the encoder already made more scans than asked.
QByteArray ProgressiveJpegWithScans(int side, int scans)
{
    // One flat colour: the refinement scans are a few bytes each, so the
    // file stays small however many scans it holds.
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(QColor(90, 140, 200));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    writer.setQuality(50);
    if (!writer.write(image))
        return QByteArray();
    // The start of every scan, and the end of the picture.
    const auto *p = reinterpret_cast<const unsigned char *>(jpeg.constData());
    const qsizetype n = jpeg.size();
    QList<qsizetype> scanStarts;
    qsizetype end = -1;
    // The walk starts behind the two-byte start-of-image marker, which has no length field.
    qsizetype at = 2;
    while (at + 1 < n) {
        if (p[at] != 0xFF) {
            ++at;
            continue;
        }
        const unsigned char marker = p[at + 1];
        // None of these opens a segment with a length: FF 00 is an escaped data byte, D0 to D7 are
        // restart markers, and FF FF is fill. Fill advances by one byte only, because the second
        // FF may begin a real marker.
        if (marker == 0x00 || marker == 0xFF || (marker >= 0xD0 && marker <= 0xD7)) {
            at += marker == 0xFF ? 1 : 2;
            continue;
        }
        if (marker == 0xD9) {
            end = at;
            break;
        }
        if (marker == 0xDA)
            scanStarts << at;
        // The big-endian length counts its own two bytes but not the marker, hence the extra 2: a
        // length of 00 43 (67) moves on by 69. For a scan this skips just its header; the
        // compressed data behind it is then stepped through byte by byte.
        const qsizetype length = (p[at + 2] << 8) | p[at + 3];
        at += 2 + length;
    }
    if (end < 0 || scanStarts.isEmpty() || scanStarts.size() > scans)
        return QByteArray();
    // Runs from the last scan's marker up to the end marker, so copies can be put one after
    // another.
    const QByteArray lastScan = jpeg.mid(scanStarts.last(), end - scanStarts.last());
    QByteArray out = jpeg.left(end);
    out.reserve(out.size() + lastScan.size() * (scans - scanStarts.size()) + 2);
    for (qsizetype i = scanStarts.size(); i < scans; ++i)
        out += lastScan;
    // The end marker was left out of the copied part and has to close the file again.
    out += "\xff\xd9";
    return out;
}

// Encodes a real noise picture of about the wanted file size, then overwrites the dimensions in
// its header, so the header and the picture data disagree. The side grows by 8 per round and stops
// at 512, so a very large request yields a smaller file than asked. Returns an empty array if no
// baseline frame header is found.
QByteArray JpegClaiming(int width, int height, int bytes)
{
    // Noise grows the file: a side of about sqrt(bytes / 2) makes about bytes.
    int side = 8;
    QByteArray out;
    for (;;) {
        QImage image(side, side, QImage::Format_RGB32);
        // Reseeded in every round, so the same arguments give the same pixels.
        quint32 state = 12345;
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                state = state * 1664525u + 1013904223u;
                image.setPixel(x, y, state | 0xff000000u);
            }
        }
        out.clear();
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPG", 90);
        if (out.size() >= bytes || side >= 512)
            break;
        side += 8;
    }
    // The baseline frame header: FF C0, length, precision, height, width.
    const qsizetype sof = out.indexOf(QByteArray("\xff\xc0", 2));
    if (sof < 0)
        return QByteArray();
    // Height comes before width, each as 16 bits with the high byte first: a width of 30000
    // (0x7530) is stored as 75 30.
    out[sof + 5] = char(height >> 8);
    out[sof + 6] = char(height & 0xff);
    out[sof + 7] = char(width >> 8);
    out[sof + 8] = char(width & 0xff);
    return out;
}

// The junk follows the complete picture, and size is the total length. A picture already that long
// is returned unchanged.
QByteArray WithJunkTail(const QByteArray &jpeg, qint64 size)
{
    QByteArray out = jpeg;
    out.reserve(qsizetype(size));
    quint32 state = 99;
    while (out.size() < size) {
        state = state * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator repeat after very few
        // steps.
        out.append(char(state >> 24));
    }
    return out;
}

// Route handlers hold a raw pointer to this, so it must outlive the server's threads. lock covers
// requests and sent; released is atomic because held handlers poll it without the lock.
struct HostileServer::State
{
    httplib::Server server;
    std::thread thread;
    mutable std::mutex lock;
    QStringList requests;
    QMap<QString, qint64> sent;
    std::atomic<bool> released{false};

    void countSent(const QString &path, qint64 n)
    {
        std::lock_guard<std::mutex> guard(lock);
        sent[path] += n;
    }
};

HostileServer::HostileServer() : m_state(std::make_unique<State>())
{
    State *s = m_state.get();
    // Runs before route matching, so paths without a route are logged too; Unhandled lets normal
    // routing go on.
    s->server.set_pre_routing_handler([s](const httplib::Request &req, httplib::Response &) {
        std::lock_guard<std::mutex> guard(s->lock);
        s->requests << QString::fromStdString(req.path);
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // Bounded: a client that never reads cannot hold a server thread for long.
    s->server.set_write_timeout(5, 0);
    m_port = s->server.bind_to_any_port("127.0.0.1");
    // Without a port no thread is started, which is why the destructor checks joinable().
    if (m_port > 0)
        s->thread = std::thread([s] { s->server.listen_after_bind(); });
}

HostileServer::~HostileServer()
{
    // Set before stopping: a stalled handler would otherwise keep its thread, and with it the
    // join, waiting for up to 120 s.
    m_state->released = true;
    m_state->server.stop();
    if (m_state->thread.joinable())
        m_state->thread.join();
}

QString HostileServer::url(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
}

void HostileServer::serve(const QString &path, const QByteArray &body, const QString &contentType)
{
    State *s = m_state.get();
    const std::string bytes = body.toStdString();
    const std::string type = Std(contentType);
    // httplib reads the path as a regular expression. The body is captured by value, so the caller
    // need not keep it.
    s->server.Get(Std(path), [s, path, bytes, type](const httplib::Request &, httplib::Response &res) {
        res.set_content(bytes, type);
        // Counts the whole body when it is handed to httplib, not as the client takes it; the
        // streaming routes count after each successful write.
        s->countSent(path, qint64(bytes.size()));
    });
}

// Makes the body piece by piece as it is sent, so size may far exceed memory. The filler gets the
// offset and length of each piece. With declareLength the client learns the size up front;
// otherwise the answer is chunked and its end is unknown until it comes.
void HostileServer::serveGenerated(const QString &path, qint64 size, bool declareLength, const Filler &fill)
{
    State *s = m_state.get();
    auto send = [s, path, size, fill](size_t offset, httplib::DataSink &sink) {
        if (qint64(offset) >= size)
            return true;
        const qint64 n = std::min<qint64>(Piece, size - qint64(offset));
        const QByteArray piece = fill(qint64(offset), n);
        if (!sink.write(piece.constData(), size_t(piece.size())))
            return false; // the client went away: stop generating
        s->countSent(path, piece.size());
        return true;
    };
    s->server.Get(Std(path), [=](const httplib::Request &, httplib::Response &res) {
        if (declareLength) {
            res.set_content_provider(size_t(size), "application/octet-stream",
                                     [send](size_t offset, size_t, httplib::DataSink &sink) {
                                         return send(offset, sink);
                                     });
        } else {
            res.set_chunked_content_provider("text/xml", [send, size](size_t offset, httplib::DataSink &sink) {
                if (qint64(offset) >= size) {
                    // A chunked answer has no length to end it, so httplib keeps calling until
                    // done() is called.
                    sink.done();
                    return true;
                }
                return send(offset, sink);
            });
        }
    });
}

void HostileServer::redirect(const QString &path, const QString &location)
{
    const std::string target = Std(location);
    m_state->server.Get(Std(path), [target](const httplib::Request &, httplib::Response &res) {
        res.set_redirect(target);
    });
}

void HostileServer::redirectLoop()
{
    // /loop/1 leads to /loop/2, that to /loop/3 and so on, so no address repeats and a client that
    // only looks for visited addresses sees no loop.
    m_state->server.Get(R"(/loop/(\d+).*)", [](const httplib::Request &req, httplib::Response &res) {
        res.set_redirect("/loop/" + std::to_string(std::stoi(req.matches[1]) + 1));
    });
}

// Declares more than it sends. With 400 bytes of body and 1000 declared, the first call writes all
// 400, the second starts at offset 400 and fails, and the client is left 600 short. declaredLength
// must exceed the body size for the cut to happen.
void HostileServer::serveCut(const QString &path, const QByteArray &body, qint64 declaredLength)
{
    State *s = m_state.get();
    const std::string bytes = body.toStdString();
    s->server.Get(Std(path), [s, path, bytes, declaredLength](const httplib::Request &, httplib::Response &res) {
        res.set_content_provider(size_t(declaredLength), "image/jpeg",
                                 [s, path, bytes](size_t offset, size_t, httplib::DataSink &sink) {
                                     if (offset >= bytes.size())
                                         return false; // closes the connection mid-body
                                     if (!sink.write(bytes.data() + offset, bytes.size() - offset))
                                         return false;
                                     s->countSent(path, qint64(bytes.size() - offset));
                                     return true;
                                 });
    });
}

// Sends one byte per call after a pause of everyMs: 200 bytes at 50 ms take 10 s, though the
// client never waits long for the next byte. Releasing ends the answer mid-body.
void HostileServer::serveTrickle(const QString &path, const QByteArray &body, int everyMs,
                                 const QString &contentType)
{
    State *s = m_state.get();
    const std::string bytes = body.toStdString();
    const std::string type = Std(contentType);
    s->server.Get(Std(path), [s, path, bytes, type, everyMs](const httplib::Request &, httplib::Response &res) {
        res.set_content_provider(bytes.size(), type,
                                 [s, path, bytes, everyMs](size_t offset, size_t, httplib::DataSink &sink) {
                                     if (s->released.load() || offset >= bytes.size())
                                         return false;
                                     std::this_thread::sleep_for(std::chrono::milliseconds(everyMs));
                                     if (!sink.write(bytes.data() + offset, 1))
                                         return false;
                                     s->countSent(path, 1);
                                     return true;
                                 });
    });
}

// Promises 1000 bytes and sends none, holding the client until releaseStalled, the destructor or
// 120 s. Returning false then drops the connection. After a release, new requests here fail at
// once.
void HostileServer::serveStall(const QString &path)
{
    State *s = m_state.get();
    s->server.Get(Std(path), [s](const httplib::Request &, httplib::Response &res) {
        res.set_content_provider(size_t(1000), "image/jpeg", [s](size_t, size_t, httplib::DataSink &) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
            while (!s->released.load() && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return false;
        });
    });
}

void HostileServer::serveSlow(const QString &pattern, const QByteArray &body, int delayMs)
{
    State *s = m_state.get();
    const std::string bytes = body.toStdString();
    s->server.Get(Std(pattern), [s, bytes, delayMs](const httplib::Request &, httplib::Response &res) {
        res.set_content_provider(bytes.size(), "image/jpeg",
                                 [s, bytes, delayMs](size_t offset, size_t, httplib::DataSink &sink) {
                                     const auto until =
                                         std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs);
                                     // Only the first call waits, in 10 ms steps so that a release
                                     // is noticed; a release during the wait fails the answer
                                     // instead of sending it early. These bytes are not added to
                                     // bytesSent.
                                     while (offset == 0 && !s->released.load() &&
                                            std::chrono::steady_clock::now() < until)
                                         std::this_thread::sleep_for(std::chrono::milliseconds(10));
                                     if (s->released.load() || offset >= bytes.size())
                                         return false;
                                     return sink.write(bytes.data() + offset, bytes.size() - offset);
                                 });
    });
}

void HostileServer::releaseStalled()
{
    // Also ends trickled and slow answers, and cannot be undone for this server.
    m_state->released = true;
}

QStringList HostileServer::requests() const
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    return m_state->requests;
}

int HostileServer::countRequests(const QString &prefix) const
{
    int n = 0;
    // requests() returns a copy, so the lock is not held while counting. Matching is by prefix:
    // "/page" also counts "/page2".
    for (const QString &path : requests())
        n += path.startsWith(prefix) ? 1 : 0;
    return n;
}

qint64 HostileServer::bytesSent(const QString &path) const
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    // The key is the path given when the route was added; a path with nothing counted gives 0.
    return m_state->sent.value(path, 0);
}

// ---- ConnectionProbe

struct ConnectionProbe::State
{
    int fd = -1;
    std::thread thread;
    std::atomic<bool> stop{false};
    std::atomic<int> connections{0};
};

// Listens on a loopback port chosen by the system. If a step fails, m_port is left unset and no
// thread starts; an opened socket is still closed by the destructor.
ConnectionProbe::ConnectionProbe() : m_state(std::make_unique<State>())
{
    State *s = m_state.get();
    s->fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s->fd < 0)
        return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    // The order matters: port 0 lets bind choose, and getsockname then reads back the actual
    // number.
    if (::bind(s->fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(s->fd, 8) != 0 ||
        ::getsockname(s->fd, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return;
    m_port = ntohs(address.sin_port);
    s->thread = std::thread([s] {
        while (!s->stop.load()) {
            pollfd p{s->fd, POLLIN, 0};
            // The 20 ms limit lets the loop see the stop flag even when nobody connects.
            if (::poll(&p, 1, 20) > 0) {
                const int client = ::accept(s->fd, nullptr, nullptr);
                if (client >= 0) {
                    // Counted on accept and closed at once, so a connection counts even if the
                    // client sends nothing.
                    ++s->connections;
                    ::close(client);
                }
            }
        }
    });
}

ConnectionProbe::~ConnectionProbe()
{
    // The thread is joined before the socket is closed, so it cannot poll a descriptor that is
    // gone or reused.
    m_state->stop = true;
    if (m_state->thread.joinable())
        m_state->thread.join();
    if (m_state->fd >= 0)
        ::close(m_state->fd);
}

int ConnectionProbe::connections() const
{
    return m_state->connections.load();
}
