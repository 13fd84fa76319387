/*
 * Fetches one HTTP or HTTPS address at a time into a caller's buffer, blocking the calling thread
 * while a stop flag can end the wait from another thread. Each transfer drives a libcurl easy
 * handle through a multi handle, whose poll can be woken. libcurl's callbacks fill the buffer and
 * note the time of the last activity, and the loop measures its time limits against that. The
 * handles are kept between transfers, so connections can be reused. The mutex guards only making,
 * waking and freeing them, not the transfer itself.
 */
#include "client/curl_transfer.h"

#include <chrono>
#include <curl/curl.h>
#include <mutex>

namespace mirelo {

namespace {

using Clock = std::chrono::steady_clock;

// State of one transfer, on the stack of get. The callbacks run inside curl_multi_perform on that
// same thread, so only the stop flag has to be atomic.
struct Context
{
    QByteArray *body = nullptr;
    qint64 maxBodyBytes = 0;
    bool tooLarge = false;
    const std::atomic<bool> *stop = nullptr;
    Clock::time_point lastActivity;
};

// The limit is tested before appending, so the body never exceeds it: with a limit of 1000 and 900
// bytes held, a piece of 100 fits and one of 101 is refused. A limit of 0 or less means none.
// libcurl reports a refusal as a plain write error, so tooLarge keeps the real reason for get.
size_t onBody(char *data, size_t size, size_t count, void *user)
{
    auto *ctx = static_cast<Context *>(user);
    const size_t n = size * count;
    ctx->lastActivity = Clock::now();
    if (ctx->maxBodyBytes > 0 && ctx->body->size() + qint64(n) > ctx->maxBodyBytes) {
        ctx->tooLarge = true;
        return 0; // makes libcurl give up the transfer
    }
    ctx->body->append(data, qsizetype(n));
    return n;
}

// Headers count as activity too, redirect answers included. Returning anything but the full size
// would make libcurl fail the transfer.
size_t onHeader(char *, size_t size, size_t count, void *user)
{
    static_cast<Context *>(user)->lastActivity = Clock::now();
    return size * count;
}

// A non-zero return ends the transfer with CURLE_ABORTED_BY_CALLBACK, which get reports as
// "stopped", like its own check of the flag.
int onProgress(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto *ctx = static_cast<Context *>(user);
    return (ctx->stop && ctx->stop->load()) ? 1 : 0;
}

void restrictToHttp(CURL *easy)
{
#if LIBCURL_VERSION_NUM >= 0x075500 // 7.85.0 replaced the bit masks by lists
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
#else
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS, long(CURLPROTO_HTTP | CURLPROTO_HTTPS));
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS, long(CURLPROTO_HTTP | CURLPROTO_HTTPS));
#endif
}

} // namespace

void ensureCurlGlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

CurlTransfer::CurlTransfer()
{
    ensureCurlGlobalInit();
}

bool CurlTransfer::openHandles()
{
    // Made by the first transfer, on the thread that runs the transfers: a
    // picture worker is made on the GUI thread, and making a libcurl handle
    // costs tens of thousands of instructions there.
    const std::lock_guard<std::mutex> locker(m_lock);
    if (!m_easy)
        m_easy = curl_easy_init();
    if (!m_multi)
        m_multi = curl_multi_init();
    return m_easy && m_multi;
}

CurlTransfer::~CurlTransfer()
{
    close();
}

// Must not run during get, which releases the lock once the handles are open and then uses them
// unguarded. Nulling the pointers makes a second close harmless and lets a later get open new
// handles.
void CurlTransfer::close()
{
    const std::lock_guard<std::mutex> locker(m_lock);
    if (m_multi)
        curl_multi_cleanup(static_cast<CURLM *>(m_multi));
    if (m_easy)
        curl_easy_cleanup(static_cast<CURL *>(m_easy));
    m_multi = nullptr;
    m_easy = nullptr;
}

// Only cuts the current poll short: set the stop flag first, or the loop simply waits again. The
// lock keeps close from freeing the handle meanwhile.
void CurlTransfer::wakeUp()
{
    const std::lock_guard<std::mutex> locker(m_lock);
    if (m_multi)
        curl_multi_wakeup(static_cast<CURLM *>(m_multi));
}

// ok means that an HTTP answer arrived whole, whatever its status: a 404 gives ok with its body,
// so callers must check status as well.
TransferResult CurlTransfer::get(const QByteArray &address, const TransferLimits &limits, QByteArray &body,
                                 const std::atomic<bool> *stop)
{
    TransferResult result;
    body.resize(0); // keeps its capacity for the next transfer into the same buffer
    if (!openHandles()) {
        result.error = QStringLiteral("HTTP client not available");
        return result;
    }
    auto *easy = static_cast<CURL *>(m_easy);
    auto *multi = static_cast<CURLM *>(m_multi);

    Context ctx;
    ctx.body = &body;
    ctx.maxBodyBytes = limits.maxBodyBytes;
    ctx.stop = stop;

    curl_easy_setopt(easy, CURLOPT_URL, address.constData());
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    // Keeps libcurl from using signals for timeouts, which is unsuitable in a program with several
    // threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    restrictToHttp(easy);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, long(limits.maxRedirects));
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, limits.connectTimeoutMs);
    // A declared length above the limit is refused before any byte is read;
    // undeclared lengths are counted in onBody.
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(limits.maxBodyBytes > 0 ? limits.maxBodyBytes : 0));
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &ctx);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &ctx);
    // Progress calls are off by default; without this onProgress would never run.
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &ctx);

    if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
        result.error = QStringLiteral("HTTP client not available");
        return result;
    }

    const auto stall = std::chrono::milliseconds(limits.stallTimeoutMs > 0 ? limits.stallTimeoutMs : 0);
    const auto total = std::chrono::milliseconds(limits.totalTimeoutMs > 0 ? limits.totalTimeoutMs : 0);
    const Clock::time_point started = Clock::now();
    // The stall clock starts here, so connecting and waiting for the first byte count as silence.
    ctx.lastActivity = started;
    CURLcode code = CURLE_OK;
    bool done = false;
    for (;;) {
        int running = 0;
        const CURLMcode mc = curl_multi_perform(multi, &running);
        if (mc != CURLM_OK) {
            result.error = QString::fromUtf8(curl_multi_strerror(mc));
            break;
        }
        if (running == 0) {
            int queued = 0;
            while (CURLMsg *msg = curl_multi_info_read(multi, &queued)) {
                if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy) {
                    code = msg->data.result;
                    done = true;
                }
            }
            if (!done)
                result.error = QStringLiteral("transfer ended without a result");
            break;
        }
        // Tested after the finished case, so a transfer completed in this pass keeps its result.
        if (stop && stop->load()) {
            result.error = QStringLiteral("stopped");
            break;
        }
        // The wait ends at the nearest limit: with 300 ms of the total and 100 ms of the stall
        // time left, it is 101 ms. The extra millisecond makes up for rounding down, which could
        // wake the loop just too early. The cap of one second bounds how late a stop flag is
        // noticed without wakeUp.
        long waitMs = 1000;
        // A peer that trickles a byte now and then never stalls; this bounds
        // the whole transfer however the bytes arrive.
        if (total.count() > 0) {
            const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
            if (spent >= total) {
                result.error = QStringLiteral("not complete within %1 ms").arg(limits.totalTimeoutMs);
                break;
            }
            waitMs = std::min<long>(waitMs, long((total - spent).count()) + 1);
        }
        if (stall.count() > 0) {
            const auto quiet = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - ctx.lastActivity);
            if (quiet >= stall) {
                result.error = QStringLiteral("no data received for %1 ms").arg(limits.stallTimeoutMs);
                break;
            }
            waitMs = std::min<long>(waitMs, long((stall - quiet).count()) + 1);
        }
        curl_multi_poll(multi, nullptr, 0, int(waitMs), nullptr);
    }
    // Removing an unfinished transfer abandons it and closes its connection.
    curl_multi_remove_handle(multi, easy);

    if (!done) {
        body.clear(); // no part of an unfinished answer reaches the caller
        return result;
    }
    if (code == CURLE_OK) {
        result.ok = true;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &result.status);
    } else if (ctx.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
        result.error = QStringLiteral("answer larger than %1 bytes").arg(limits.maxBodyBytes);
    } else if (code == CURLE_ABORTED_BY_CALLBACK) {
        result.error = QStringLiteral("stopped");
    } else {
        result.error = QString::fromUtf8(curl_easy_strerror(code));
    }
    // Pieces may have been appended before the failure.
    if (!result.ok)
        body.clear();
    return result;
}

} // namespace mirelo
