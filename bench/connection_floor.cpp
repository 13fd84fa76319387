/*
 * Times a page load by driving many libcurl transfers from one thread through a multi handle.
 * run() starts the search request; once its answer is complete, a transfer for each picture named
 * there joins the same multi handle, and the loop goes on until nothing is running or an error is
 * set. Each Fetch belongs to one transfer, and libcurl holds raw pointers to it until its easy
 * handle is cleaned up. The multi handle owns the connection pool, so keeping it in m_multi
 * carries connections over to the next run.
 */
#include "connection_floor.h"

#include "bench_support.h"
#include "client/answer_reader.h"
#include "client/http_fetch.h"

#include <QElapsedTimer>
#include <curl/curl.h>
#include <list>

namespace mirelo {

namespace bench {
namespace {

struct Fetch
{
    int index = -1; // -1: the search answer
    QByteArray address;
    QByteArray body;
    CURL *easy = nullptr;
};

size_t onBody(char *data, size_t size, size_t count, void *user)
{
    static_cast<Fetch *>(user)->body.append(data, qsizetype(size * count));
    return size * count;
}

} // namespace

void *ConnectionFloor::newEasy(void *fetchPointer) const
{
    Fetch &fetch = *static_cast<Fetch *>(fetchPointer);
    CURL *easy = curl_easy_init();
    if (!easy)
        return nullptr;
    if (m_protocol == Protocol::Http2) {
        // This asks for HTTP/2 on https addresses but still allows a fall back to HTTP/1.1, so
        // run() checks the version each answer used.
        curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_2TLS));
        // Wait for a host's connection to multiplex on rather than open more.
        curl_easy_setopt(easy, CURLOPT_PIPEWAIT, 1L);
    } else {
        curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    }
    curl_easy_setopt(easy, CURLOPT_URL, fetch.address.constData());
    // run() gets from a finished easy handle back to its Fetch through this pointer.
    curl_easy_setopt(easy, CURLOPT_PRIVATE, &fetch);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &fetch);
    // A stalled transfer fails after 30 seconds, which ends the run with an error.
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, 30000L);
    fetch.easy = easy;
    return easy;
}

ConnectionFloor::ConnectionFloor(bool keepConnections, Protocol protocol)
    : m_keepConnections(keepConnections), m_protocol(protocol)
{
    curl_global_init(CURL_GLOBAL_DEFAULT);
    if (m_keepConnections)
        m_multi = newMulti();
}

ConnectionFloor::~ConnectionFloor()
{
    if (m_multi)
        curl_multi_cleanup(static_cast<CURLM *>(m_multi));
}

void *ConnectionFloor::newMulti() const
{
    CURLM *multi = curl_multi_init();
    curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, ConnectionsPerHost);
    // Room to keep every picture host's six and the gateway's connection.
    curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, 64L);
    curl_multi_setopt(multi, CURLMOPT_PIPELINING,
                      m_protocol == Protocol::Http2 ? long(CURLPIPE_MULTIPLEX) : long(CURLPIPE_NOTHING));
    return multi;
}

FloorRun ConnectionFloor::run(const std::function<QString()> &buildSearch, int expectedPictures)
{
    FloorRun result;
    CURLM *multi = static_cast<CURLM *>(m_keepConnections ? m_multi : newMulti());
    // A list, because adding pictures must not move the Fetch objects that libcurl and the loop
    // below point to, as a growing vector would.
    std::list<Fetch> fetches;
    QElapsedTimer timer;
    // A fresh multi handle is made before this point and so is not timed.
    timer.start();

    Fetch &search = fetches.emplace_back();
    search.address = encodeRequestLine(buildSearch());
    if (newEasy(&search))
        curl_multi_add_handle(multi, search.easy);
    result.arrivalsMs.assign(size_t(expectedPictures), -1);
    int received = 0;
    int running = 1;
    while (running > 0 && result.error.isEmpty()) {
        curl_multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg *message = curl_multi_info_read(multi, &left)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            Fetch *fetch = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char **>(&fetch));
            long status = 0;
            curl_easy_getinfo(message->easy_handle, CURLINFO_RESPONSE_CODE, &status);
            const double now = elapsedMs(timer);
            // Redirects are followed, so this is the final status. A 404 with an intact transfer
            // reads "gave No error (status 404)".
            if (message->data.result != CURLE_OK || status != 200) {
                result.error = QStringLiteral("%1 gave %2 (status %3)")
                                   .arg(QString::fromLatin1(fetch->address))
                                   .arg(QString::fromLatin1(curl_easy_strerror(message->data.result)))
                                   .arg(status);
                break;
            }
            long version = 0;
            curl_easy_getinfo(message->easy_handle, CURLINFO_HTTP_VERSION, &version);
            if (m_protocol == Protocol::Http2 && version != CURL_HTTP_VERSION_2_0) {
                result.error = QStringLiteral("%1 came over HTTP/1").arg(QString::fromLatin1(fetch->address));
                break;
            }
            if (fetch->index >= 0) {
                // JPEG data starts with these two bytes, so an error page sent with status 200 is
                // caught.
                if (!fetch->body.startsWith("\xFF\xD8")) {
                    result.error = QStringLiteral("%1 is not a JPEG").arg(QString::fromLatin1(fetch->address));
                    break;
                }
                result.arrivalsMs[size_t(fetch->index)] = now;
                ++received;
                continue;
            }
            // The answer: every picture it names is asked for at once; the
            // multi handle holds each host to its six connections.
            result.answerMs = now;
            // Counts the pictures in the answer's order and gives each its slot in arrivalsMs. A
            // count other than the expected one ends the run before any picture is stored, which
            // keeps the slots in range.
            int index = 0;
            ItemAnswerCallbacks callbacks;
            callbacks.itemRead = [&](Item &&, PictureJob &&job) {
                Fetch &picture = fetches.emplace_back();
                picture.index = index++;
                picture.address = encodeRequestLine(job.pic_url + QStringLiteral("_b.jpg"));
                if (newEasy(&picture))
                    curl_multi_add_handle(multi, picture.easy);
            };
            readItemAnswer(fetch->body, callbacks);
            if (index != expectedPictures)
                result.error = QStringLiteral("the answer named %1 pictures, not %2").arg(index).arg(expectedPictures);
        }
        // running was counted before the answer was parsed, so it is 0 when the search has just
        // finished, though 40 pictures may have been added. The second perform starts them and
        // counts again; without it the loop would end here.
        if (running > 0 && result.error.isEmpty())
            curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
        else if (result.error.isEmpty())
            curl_multi_perform(multi, &running); // handles added by the answer
    }
    // This also covers transfers that could not be started: without a handle for the search, 0 of
    // 40 pictures arrived.
    if (result.error.isEmpty() && received != expectedPictures)
        result.error = QStringLiteral("%1 of %2 pictures arrived").arg(received).arg(expectedPictures);
    if (result.error.isEmpty())
        result.ms = elapsedMs(timer);
    // Runs after an error too, when transfers may be unfinished. Each easy handle leaves the multi
    // handle before its own cleanup, the order libcurl asks for.
    for (Fetch &fetch : fetches) {
        if (fetch.easy) {
            curl_multi_remove_handle(multi, fetch.easy);
            curl_easy_cleanup(fetch.easy);
        }
    }
    if (!m_keepConnections)
        curl_multi_cleanup(multi);
    return result;
}

} // namespace bench

} // namespace mirelo
