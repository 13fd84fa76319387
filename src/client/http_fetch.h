#pragma once

// HTTP GET through libcurl for the gateway's answers.

#include <QByteArray>
#include <QString>
#include <atomic>

namespace mirelo {

class CurlTransfer;

struct FetchOptions
{
    long connectTimeoutMs = 15000;  // the connection must be made within this time
    long stallTimeoutMs = 30000;    // a transfer that receives no byte for this long fails
    long totalTimeoutMs = 60000;    // a transfer not complete after this long fails, however it trickles
    qint64 maxBodyBytes = 16 * 1024 * 1024; // a larger answer fails without reading the rest
    int maxRedirects = 15;
};

struct FetchResult
{
    bool ok = false;     // transfer completed (any HTTP status) within the bounds
    long status = 0;     // HTTP status code
    QByteArray body;
    QString error;       // why it failed, for tools and tests
};

// Percent-encodes only the bytes that cannot stand in a request line (space,
// control bytes, bytes above 127); an existing "%" is left alone, so the
// receiver decodes exactly the value text that was signed.
QByteArray encodeRequestLine(const QString &address);

// Only http and https addresses are fetched, also after a redirect.
FetchResult fetchUrl(const QString &address, const FetchOptions &options = {});

// The same through a transfer slot of the caller's (which keeps its connection
// between answers). The transfer is abandoned as soon as stop becomes true;
// the slot's wakeUp() makes another thread's stop take effect at once.
FetchResult fetchUrl(CurlTransfer &transfer, const QString &address, const FetchOptions &options,
                     const std::atomic<bool> *stop);

} // namespace mirelo
