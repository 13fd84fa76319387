#pragma once

// A stand-in gateway on 127.0.0.1 for the page loads: answers item searches
// with the answer given and category queries with three categories, and
// records each answered request in order.
//   /router/rest        by method; another method is a 400
//   /slow/router/rest   the same, held back until released or the gateway ends
//   /broken             500 with the item answer as its body
//   /not-xml            200 with an HTML page

#include "fixture_server.h"

#include <QByteArray>
#include <QString>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace mirelo {

namespace commontest {

class StandInGateway
{
public:
    explicit StandInGateway(const QByteArray &itemAnswer);
    QString base() const { return m_server.url(); }
    void release() { m_server.releaseStalled(); }
    int slowWaiting() const { return m_server.heldCount(); }
    std::vector<std::string> targets() const; // the request lines' targets
    std::vector<std::multimap<std::string, std::string>> requests() const; // their parameters

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_targets;
    std::vector<std::multimap<std::string, std::string>> m_parameters;
    // Last: it stops before what its handlers use goes. A kept-alive idle
    // connection holds the server's stop for its keep-alive time: 1 s.
    testsupport::FixtureServer m_server{1};
};

} // namespace commontest

} // namespace mirelo
