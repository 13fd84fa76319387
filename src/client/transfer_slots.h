#pragma once

// TransferSlots: which of the picture loader's waiting transfers may start.
// Over HTTP/1.1 a transfer holds a connection of its own: a host gets at most
// connectionsPerHost of them at once, and all hosts together maxConnections.
// A host that has answered over HTTP/2 multiplexes its transfers over one
// connection: they hold none of the connection slots and have no limit a
// host. Every transfer together, of either kind, stays within maxTransfers,
// which bounds the bodies held in memory. Until a host has answered, it
// counts as HTTP/1.1.

#include <QHash>
#include <QString>

namespace mirelo {

class TransferSlots
{
public:
    TransferSlots(int connectionsPerHost, int maxConnections, int maxTransfers);

    bool mayStart(const QString &host) const;
    // Takes a slot; returns whether the transfer runs multiplexed (give that
    // back to finished()).
    bool start(const QString &host);
    void finished(const QString &host, bool multiplexed);
    // The protocol a host's answer came over.
    void learn(const QString &host, bool multiplexed);
    bool isMultiplexed(const QString &host) const { return m_hosts.value(host).multiplexed; }

    int running(const QString &host) const { return m_hosts.value(host).running; }

private:
    struct Host
    {
        int running = 0;
        bool multiplexed = false;
    };
    int m_connectionsPerHost;
    int m_maxConnections;
    int m_maxTransfers;
    int m_running = 0;       // every transfer
    int m_onConnections = 0; // those that hold a connection of their own
    QHash<QString, Host> m_hosts;
};

} // namespace mirelo
