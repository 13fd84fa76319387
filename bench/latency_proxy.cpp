// mirelo-latency-proxy: a TCP forwarder that puts a simulated distance
// between loopback clients and a server on loopback, for the benchmarks at
// real round-trip times.
//
//   mirelo-latency-proxy --target HOST:PORT|unix:PATH|- [--listen ADDRESS[,ADDRESS...]]
//                        [--port N|0] [--delay-ms N]
//
// It listens on every ADDRESS (127.0.0.1 by default) on the same port (a free
// one for 0), prints "listening on http://FIRST-ADDRESS:PORT", and relays each
// connection to the target with --delay-ms one way (see DelayedRelay).
// "--target -" reads HOST:PORT from the first line of standard input once
// listening, for a server that must be told the proxy's port when it starts;
// connections wait in the backlog until then. A unix:PATH target is a local
// stream socket (a TLS front that needs no port of its own).

#include "delayed_relay.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace mirelo {

namespace {

// Filled by main() from the arguments, and with --target - once more from standard input, then
// read by listenAll() for the listening side and by connectTarget() for each accepted connection.
// Either targetSocket is set or targetHost with targetPort is; a non-empty targetSocket wins.
struct ProxyOptions
{
    std::vector<std::string> listen{"127.0.0.1"};
    int port = 0;
    std::string targetHost;
    int targetPort = 0;
    std::string targetSocket; // unix:PATH
    int delayMs = 0;
};

// Returns 2 so that main() can return the call itself; a failure to listen or to poll ends with 1
// instead.
int printUsage(const char *why)
{
    std::fprintf(stderr,
                 "mirelo-latency-proxy: %s\n"
                 "usage: mirelo-latency-proxy --target HOST:PORT|unix:PATH|- [--listen ADDRESS[,ADDRESS...]] [--port N|0] "
                 "[--delay-ms N]\n",
                 why);
    return 2;
}

// Accepts text only when all of it is one decimal number within minimum and maximum, and leaves
// *value alone otherwise. For the range 1 to 65535, "80x" fails because parsing stops at the x,
// and "" because nothing was parsed.
bool readNumber(const char *text, int minimum, int maximum, int *value)
{
    char *end = nullptr;
    // strtol reports overflow only through errno and never clears it, so an old error would
    // otherwise reject a good number.
    errno = 0;
    const long number = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || number < minimum || number > maximum)
        return false;
    *value = int(number);
    return true;
}

std::vector<std::string> splitCommas(const std::string &text)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        parts.push_back(text.substr(start, comma - start));
        if (comma == std::string::npos)
            return parts;
        start = comma + 1;
    }
}

// Only splits the text and checks the port or the path length; whether the host is an IPv4 address
// is left to main(), which tests it with toAddress().
bool readTarget(const std::string &target, ProxyOptions *options)
{
    if (target.rfind("unix:", 0) == 0) {
        options->targetSocket = target.substr(5);
        // Strictly less, because the path's ending NUL must fit in sun_path too.
        return !options->targetSocket.empty() && options->targetSocket.size() < sizeof(sockaddr_un::sun_path);
    }
    const size_t colon = target.rfind(':');
    if (colon == std::string::npos || !readNumber(target.substr(colon + 1).c_str(), 1, 65535, &options->targetPort))
        return false;
    options->targetHost = target.substr(0, colon);
    return true;
}

// Takes dotted IPv4 text only, as inet_pton() looks up no names: "localhost" gives false. The port
// is narrowed to 16 bits, so callers must have checked its range.
bool toAddress(const std::string &host, int port, sockaddr_in *address)
{
    std::memset(address, 0, sizeof *address);
    address->sin_family = AF_INET;
    address->sin_port = htons(uint16_t(port));
    return ::inet_pton(AF_INET, host.c_str(), &address->sin_addr) == 1;
}

// Without this, Nagle's algorithm could hold small writes back and add waiting time of its own to
// the simulated delay.
void setNoDelay(int fd)
{
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// A listening socket on host:port, or -1; *port becomes the port bound.
int listenOn(const std::string &host, int *port)
{
    sockaddr_in address{};
    if (!toAddress(host, *port, &address))
        return -1;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 || ::listen(fd, SOMAXCONN) != 0) {
        ::close(fd);
        return -1;
    }
    // With port 0 the kernel picks the port at bind(), so the number has to be read back from the
    // socket.
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    *port = ntohs(address.sin_port);
    return fd;
}

// The same port on every address; with port 0, the first address's free
// port, tried again a few times when another address has it taken.
std::vector<int> listenAll(const ProxyOptions &options, int *port)
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        std::vector<int> fds;
        // Starts at 0 when any port will do; the first listenOn() replaces it with the port it
        // got, say 40123, and the remaining addresses must then bind 40123 as well.
        int chosen = options.port;
        for (const std::string &host : options.listen) {
            const int fd = listenOn(host, &chosen);
            if (fd < 0)
                break;
            fds.push_back(fd);
        }
        // The counts differ only when the loop above stopped at an address that failed.
        if (fds.size() == options.listen.size()) {
            *port = chosen;
            return fds;
        }
        // A partial set is closed before the next attempt, which begins again with a fresh port
        // from the first address.
        for (const int fd : fds)
            ::close(fd);
        // A fixed port would only be asked for again, so it gets a single attempt.
        if (options.port != 0)
            break;
    }
    return {};
}

// A stream socket of family connected to address; -1 when that failed.
int connectStream(int family, const sockaddr *address, socklen_t length)
{
    const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, address, length) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int connectSocket(const std::string &path)
{
    sockaddr_un address{};
    if (path.size() >= sizeof address.sun_path)
        return -1;
    address.sun_family = AF_UNIX;
    // The extra byte copies the terminating NUL.
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return connectStream(AF_UNIX, reinterpret_cast<const sockaddr *>(&address), sizeof address);
}

int connectTarget(const ProxyOptions &options)
{
    if (!options.targetSocket.empty())
        return connectSocket(options.targetSocket);
    sockaddr_in address{};
    toAddress(options.targetHost, options.targetPort, &address);
    const int fd = connectStream(AF_INET, reinterpret_cast<const sockaddr *>(&address), sizeof address);
    // Only for TCP: a local stream socket has no such option.
    if (fd >= 0)
        setNoDelay(fd);
    return fd;
}

} // namespace

} // namespace mirelo

using namespace mirelo;

int main(int argc, char **argv)
{
    // Writing to a connection whose peer has gone would otherwise raise SIGPIPE and end the whole
    // process, with every other relay in it.
    std::signal(SIGPIPE, SIG_IGN);
    ProxyOptions options;
    bool targetLater = false;
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        // Every option takes a value, so this test comes before the name is looked at.
        if (i + 1 >= argc)
            return printUsage(("missing value after " + name).c_str());
        const char *value = argv[++i];
        if (name == "--listen") {
            options.listen = splitCommas(value);
        } else if (name == "--port") {
            if (!readNumber(value, 0, 65535, &options.port))
                return printUsage("--port needs a number from 0 to 65535");
        } else if (name == "--delay-ms") {
            if (!readNumber(value, 0, 10000, &options.delayMs))
                return printUsage("--delay-ms needs a number from 0 to 10000");
        } else if (name == "--target") {
            targetLater = std::strcmp(value, "-") == 0;
            if (!targetLater && !readTarget(value, &options))
                return printUsage("--target needs HOST:PORT, unix:PATH or -");
        } else {
            return printUsage(("unknown option " + name).c_str());
        }
    }
    sockaddr_in probe{};
    // Also catches a --target that was never given, since host and socket path are then both
    // empty.
    if (!targetLater && options.targetSocket.empty()
        && (options.targetHost.empty() || !toAddress(options.targetHost, options.targetPort, &probe)))
        return printUsage("--target needs an IPv4 HOST:PORT");
    for (const std::string &host : options.listen) {
        if (!toAddress(host, 0, &probe))
            return printUsage(("not an IPv4 address: " + host).c_str());
    }

    int port = 0;
    const std::vector<int> listeners = listenAll(options, &port);
    if (listeners.empty()) {
        std::fprintf(stderr, "mirelo-latency-proxy: cannot listen on every address: %s\n", std::strerror(errno));
        return 1;
    }
    std::printf("listening on http://%s:%d\n", options.listen.front().c_str(), port);
    // Standard output is fully buffered when it is a pipe; a script waiting for this line before
    // it sends the target would wait forever without the flush.
    std::fflush(stdout);
    if (targetLater) {
        char line[256] = {};
        // End of input gives an empty target, which readTarget() refuses for want of a colon.
        std::string target = std::fgets(line, sizeof line, stdin) ? line : "";
        while (!target.empty() && (target.back() == '\n' || target.back() == '\r'))
            target.pop_back();
        if (!readTarget(target, &options)
            || (options.targetSocket.empty() && !toAddress(options.targetHost, options.targetPort, &probe)))
            return printUsage("standard input gave no IPv4 HOST:PORT for --target -");
    }

    const auto oneWay = std::chrono::milliseconds(options.delayMs);
    std::vector<pollfd> fds;
    for (const int fd : listeners)
        fds.push_back(pollfd{fd, POLLIN, 0});
    for (;;) {
        if (::poll(fds.data(), nfds_t(fds.size()), -1) < 0) {
            if (errno == EINTR)
                continue;
            return 1;
        }
        // Takes one connection per ready listener in each round; others still waiting make the
        // next poll() return at once.
        for (const pollfd &listener : fds) {
            if (!(listener.revents & POLLIN))
                continue;
            const int client = ::accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            // Taken before connecting to the target, so the relay's starting time does not include
            // that connect.
            const auto acceptedAt = DelayedRelay::Clock::now();
            setNoDelay(client);
            const int server = connectTarget(options);
            if (server < 0) {
                ::close(client);
                continue;
            }
            // The descriptors and times are captured by value because the loop's variables are
            // gone while the thread still runs. Nothing joins the thread, and this loop does not
            // touch either descriptor again.
            std::thread([client, server, oneWay, acceptedAt] {
                DelayedRelay relay(client, server, oneWay, acceptedAt);
                relay.run();
            }).detach();
        }
    }
}
