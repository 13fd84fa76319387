/*
 * Keeps three counts in step: transfers of each host, transfers in total, and those holding a
 * connection of their own. start() books without testing a limit, so mayStart() has to be asked
 * first.
 */
#include "client/transfer_slots.h"

namespace mirelo {

TransferSlots::TransferSlots(int connectionsPerHost, int maxConnections, int maxTransfers)
    : m_connectionsPerHost(connectionsPerHost), m_maxConnections(maxConnections), m_maxTransfers(maxTransfers)
{
}

bool TransferSlots::mayStart(const QString &host) const
{
    if (m_running >= m_maxTransfers)
        return false;
    // An unknown host reads as a default Host here and is not inserted, so asking leaves the table
    // unchanged.
    const Host state = m_hosts.value(host);
    if (state.multiplexed)
        return true;
    return state.running < m_connectionsPerHost && m_onConnections < m_maxConnections;
}

bool TransferSlots::start(const QString &host)
{
    Host &state = m_hosts[host];
    ++state.running;
    ++m_running;
    if (!state.multiplexed)
        ++m_onConnections;
    return state.multiplexed;
}

void TransferSlots::finished(const QString &host, bool multiplexed)
{
    const auto it = m_hosts.find(host);
    if (it == m_hosts.end())
        return;
    --it->running;
    --m_running;
    // The caller's flag decides, not the host's present one: a transfer started at false raised
    // m_onConnections to 1, and if learn() then sets the host to true, only the old flag brings it
    // back to 0.
    if (!multiplexed)
        --m_onConnections;
    // What was learnt about the host stays: its connection is kept.
    if (it->running <= 0 && !it->multiplexed)
        m_hosts.erase(it);
}

void TransferSlots::learn(const QString &host, bool multiplexed)
{
    const auto it = m_hosts.find(host);
    if (it != m_hosts.end())
        it->multiplexed = multiplexed;
    else if (multiplexed)
        m_hosts.insert(host, Host{0, true});
}

} // namespace mirelo
