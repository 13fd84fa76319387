#pragma once

// DelayedRelay: one proxied TCP connection at a simulated distance. Every
// chunk read from either side is written to the other one one-way delay
// later, in order and without any bandwidth limit; the client's first bytes
// wait one more round trip, which its handshake would have cost. An end of
// stream is passed on the same way (as a half close), a failure on either
// side closes both.

#include <chrono>
#include <deque>
#include <string>

namespace mirelo {

class DelayedRelay
{
public:
    using Clock = std::chrono::steady_clock;

    // Takes both descriptors; acceptedAt is when the client's connection was taken.
    DelayedRelay(int clientFd, int serverFd, Clock::duration oneWay, Clock::time_point acceptedAt);
    ~DelayedRelay();
    DelayedRelay(const DelayedRelay &) = delete;
    DelayedRelay &operator=(const DelayedRelay &) = delete;

    // Relays until both directions have ended or one side failed.
    void run();

private:
    struct Chunk
    {
        Clock::time_point due;
        std::string bytes; // empty: the end of the stream
    };
    struct Direction
    {
        int from = -1;
        int to = -1;
        std::deque<Chunk> chunks;
        size_t queuedBytes = 0;
        Clock::time_point lastDue;
        Clock::time_point earliest; // nothing goes out before this
        bool readEnded = false;
        bool writeEnded = false;
        bool blocked = false; // the receiver's buffer is full
    };

    bool readFrom(Direction &direction, Clock::time_point now);
    bool writeDue(Direction &direction, Clock::time_point now);

    Direction m_up;   // client to server
    Direction m_down; // server to client
    Clock::duration m_oneWay;
};

} // namespace mirelo
