// Deliberate data races of the kinds that suppressing Qt too widely would
// hide. Run with scripts/tsan.supp, each case must still be reported; if one is
// not, the suppressions cover our own code and not only Qt's internals.
//
//   mirelo-tsan-canary bytearray  a worker reads a QByteArray's bytes while the
//                                 main thread appends to it (QtCore frees the
//                                 old buffer: a use-after-free in real life)
//   mirelo-tsan-canary queued     a queued signal's argument is copied (inside
//                                 QtCore's QMetaType::create) while another
//                                 thread writes it
//   mirelo-tsan-canary httplib    a request handler, our code called back on
//                                 cpp-httplib's worker thread, writes what the
//                                 main thread reads (the sandbox's and the
//                                 fixture server's handlers run this way)

#include <QByteArray>
#include <httplib.h>
#include <QCoreApplication>
#include <QMetaType>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

struct Payload
{
    int values[32] = {};
};

class Emitter : public QObject
{
    Q_OBJECT
signals:
    void sent(const Payload &payload);
};

// The order of the racing accesses is fixed by sleeps, not by anything
// ThreadSanitizer sees as synchronisation, so the race is reported every run.
void pause() { std::this_thread::sleep_for(std::chrono::milliseconds(100)); }

int byteArrayRace()
{
    QByteArray bytes(16, 'x');
    bytes.squeeze();
    const char *view = bytes.constData();
    std::thread reader([view] {
        char copy[16];
        std::memcpy(copy, view, sizeof copy);
        std::printf("read %c\n", copy[0]);
    });
    pause();
    bytes.append(QByteArray(4096, 'y')); // reallocates inside QtCore
    reader.join();
    return 0;
}

int queuedArgumentRace(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qRegisterMetaType<Payload>();
    Emitter emitter;
    int received = 0;
    QObject::connect(&emitter, &Emitter::sent, &app, [&](const Payload &payload) {
        received = payload.values[0];
        app.quit();
    }, Qt::QueuedConnection);
    Payload shared;
    std::thread writer([&shared] { shared.values[0] = 7; });
    std::thread emitting([&] {
        pause();
        emit emitter.sent(shared);
    });
    QTimer::singleShot(5000, &app, &QCoreApplication::quit);
    app.exec();
    writer.join();
    emitting.join();
    std::printf("received %d\n", received);
    return 0;
}

int httplibHandlerRace()
{
    static int shared = 0; // static: the handler reaches it without a capture
    httplib::Server server;
    server.Get("/race", [](const httplib::Request &, httplib::Response &response) {
        shared = 7; // on httplib's worker thread
        response.set_content("ok", "text/plain");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&server] { server.listen_after_bind(); });
    const int before = shared; // read before the request, on this thread
    pause();
    httplib::Client client("127.0.0.1", port);
    const auto answer = client.Get("/race");
    pause();
    std::printf("read %d, then %d (%s)\n", before, shared, answer ? "answered" : "no answer");
    server.stop();
    serving.join();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    const char *which = argc > 1 ? argv[1] : "";
    if (std::strcmp(which, "bytearray") == 0)
        return byteArrayRace();
    if (std::strcmp(which, "queued") == 0)
        return queuedArgumentRace(argc, argv);
    if (std::strcmp(which, "httplib") == 0)
        return httplibHandlerRace();
    std::fprintf(stderr, "usage: mirelo-tsan-canary bytearray|queued|httplib\n");
    return 2;
}

#include "tsan_canary.moc"
