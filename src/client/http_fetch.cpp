#include "client/http_fetch.h"

#include "client/curl_transfer.h"

namespace mirelo {

QByteArray encodeRequestLine(const QString &address)
{
    static const char hex[] = "0123456789ABCDEF";
    auto escaped = [](unsigned char b) { return b <= 0x20 || b >= 0x7F; };
    const QByteArray bytes = address.toUtf8();
    qsizetype escapes = 0;
    for (const char c : bytes)
        escapes += escaped(static_cast<unsigned char>(c)) ? 1 : 0;
    if (escapes == 0)
        return bytes; // the usual picture address
    QByteArray out(bytes.size() + 2 * escapes, Qt::Uninitialized);
    char *at = out.data();
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (escaped(b)) {
            *at++ = '%';
            *at++ = hex[b >> 4];
            *at++ = hex[b & 0x0F];
        } else {
            *at++ = c;
        }
    }
    return out;
}

FetchResult fetchUrl(CurlTransfer &transfer, const QString &address, const FetchOptions &options,
                     const std::atomic<bool> *stop)
{
    TransferLimits limits;
    limits.connectTimeoutMs = options.connectTimeoutMs;
    limits.stallTimeoutMs = options.stallTimeoutMs;
    limits.totalTimeoutMs = options.totalTimeoutMs;
    limits.maxBodyBytes = options.maxBodyBytes;
    limits.maxRedirects = options.maxRedirects;

    FetchResult result;
    const TransferResult r = transfer.get(encodeRequestLine(address), limits, result.body, stop);
    result.ok = r.ok;
    result.status = r.status;
    result.error = r.error;
    return result;
}

FetchResult fetchUrl(const QString &address, const FetchOptions &options)
{
    // One transfer slot per thread, kept between answers, so that the next
    // page reuses the gateway's connection instead of opening a new one. A
    // connection the server has closed meanwhile is replaced by libcurl.
    thread_local CurlTransfer transfer;
    return fetchUrl(transfer, address, options, nullptr);
}

} // namespace mirelo
