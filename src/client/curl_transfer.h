#pragma once

// One libcurl transfer slot: an easy handle driven through its own multi handle,
// so that connections are kept alive between transfers and a wait can be cut
// short from another thread. Used by fetchUrl and by the picture workers.

#include <QByteArray>
#include <QString>
#include <atomic>
#include <mutex>

namespace mirelo {

struct TransferLimits
{
    long connectTimeoutMs = 15000;
    long stallTimeoutMs = 30000; // no byte received for this long fails the transfer
    long totalTimeoutMs = 0;     // the whole transfer, redirects included, must end within this; 0: no limit
    qint64 maxBodyBytes = 0;     // 0: no limit
    int maxRedirects = 15;
};

struct TransferResult
{
    bool ok = false; // completed, whatever the HTTP status
    long status = 0;
    QString error;
};

void ensureCurlGlobalInit();

class CurlTransfer
{
public:
    CurlTransfer();
    ~CurlTransfer();
    CurlTransfer(const CurlTransfer &) = delete;
    CurlTransfer &operator=(const CurlTransfer &) = delete;

    // Blocking GET of an already encoded address into body (cleared first). Only
    // http and https are fetched, also after a redirect. When stop becomes true
    // the transfer is abandoned (wakeUp makes that immediate).
    TransferResult get(const QByteArray &address, const TransferLimits &limits, QByteArray &body,
                       const std::atomic<bool> *stop = nullptr);

    // Any thread: interrupts the transfer's wait so the stop flag is looked at now.
    void wakeUp();

    // Releases the handles and the connections they keep. Same thread as get();
    // a later get() opens new ones.
    void close();

private:
    bool openHandles();

    std::mutex m_lock; // guards the handles being opened or closed while another thread wakes them
    void *m_easy = nullptr;
    void *m_multi = nullptr;
};

} // namespace mirelo
