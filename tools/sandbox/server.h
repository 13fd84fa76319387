#pragma once

// The sandbox's HTTP server: routes, request log, delay and picture faults.

#include "catalogue.h"
#include "options.h"
#include "pictures.h"
#include "public_addresses.h"
#include "request_log.h"

#include <QString>
#include <atomic>
#include <memory>

namespace httplib {
struct Request;
struct Response;
}

namespace mirelo {

class BoundedServer;

class SandboxServer
{
public:
    explicit SandboxServer(const SandboxOptions &options);
    ~SandboxServer();

    // Opens the log and binds the port (a free one for port 0). On failure
    // returns false with a message.
    bool bind(QString *error);
    int port() const { return m_port; }
    // The public base as used in the answers: --public-base, else http://HOST:PORT.
    QString baseUrl() const { return m_addresses.base(); }

    bool run();  // serves until stop()
    void stop(); // from any thread

private:
    void setUpRoutes();
    void answerPicture(qint64 numIid, httplib::Response &response);
    bool redirects(qint64 numIid) const;

    SandboxOptions m_options;
    Catalogue m_catalogue;
    PictureCache m_pictures;
    RequestLog m_log;
    std::unique_ptr<BoundedServer> m_server;
    std::atomic<qint64> m_picturesServed{0};
    int m_port = 0;
    PublicAddresses m_addresses;
};

} // namespace mirelo
