#pragma once

// A plain TCP listener on 127.0.0.1 that counts the connections made to it,
// for addresses of other schemes (ftp, gopher) that must never be dialled.

#include <memory>

namespace mirelo {

class ConnectionProbe
{
public:
    ConnectionProbe();
    ~ConnectionProbe();
    int port() const { return m_port; }
    int connections() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
    int m_port = 0;
};

} // namespace mirelo
