#pragma once

// Headless Chromium driven through its DevTools protocol over a pipe: the
// browser reads commands on its descriptor 3 and writes answers and events on
// its descriptor 4, one JSON text per message, each ended by a NUL byte. A
// pipe needs no port, no websocket and no discovery, and ends with the process.

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <sys/types.h>

namespace mirelo {

namespace bench {

// One load of a page, from the command to its load event; ms < 0 when it did
// not end in time. pictures counts the picture answers that came from the
// network, cached the answers served from a cache.
struct PageLoad
{
    double ms = -1;
    int pictures = 0;
    int cached = 0;
    QStringList protocols; // the picture answers' protocols ("http/1.1", "h2"), each once
};

class HeadlessChromium
{
public:
    HeadlessChromium() = default;
    ~HeadlessChromium();
    HeadlessChromium(const HeadlessChromium &) = delete;
    HeadlessChromium &operator=(const HeadlessChromium &) = delete;

    // Starts the browser with a profile of its own in profileDir, on
    // about:blank, a 900 x 650 window and nothing in the background, with
    // extraArguments added.
    bool start(const QString &program, const QString &profileDir, const QStringList &extraArguments = {});
    // Attaches to the browser's page and enables its Page and Network events.
    bool openPage();
    // Ends the browser and every process it started.
    void stop();

    pid_t pid() const { return m_pid; }
    QString error() const { return m_error; }

    // Opens url in the page, or reloads the page past every cache when url is
    // empty, and waits for the load event.
    PageLoad load(const QString &url, int timeoutMs = 30000);

    // Sends a command to the page (or to the browser itself) and waits for its
    // answer; the events that arrive meanwhile are kept for nextEvent(). An
    // answer with an error, or none in time, gives false.
    bool call(const QString &method, const QJsonObject &params = {}, QJsonObject *result = nullptr,
              bool toBrowser = false, int timeoutMs = 30000);
    // The next event of the page, in the order they came; false after timeoutMs.
    bool nextEvent(QJsonObject *event, int timeoutMs);
    void dropEvents() { m_events.clear(); }

private:
    bool send(const QJsonObject &message);
    bool readMessage(QJsonObject *message, int timeoutMs);
    bool fail(const QString &why);

    pid_t m_pid = -1;
    int m_toBrowser = -1;
    int m_fromBrowser = -1;
    QByteArray m_buffer;
    QList<QJsonObject> m_events;
    QString m_session;
    QString m_error;
    int m_nextId = 1;
};

} // namespace bench

} // namespace mirelo
