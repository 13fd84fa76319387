#pragma once

#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

namespace mirelo {

// One copy of the client per user and application folder. A second start
// asks the running copy to show its window and ends; two copies on one folder
// would share the favourites and the picture cache, and the one that quits
// first would empty the cache under the other.
//
// The socket lives in a folder only the user can use: the runtime folder
// (XDG_RUNTIME_DIR, when it is the user's own and closed to others) or else
// "mirelo-UID" in the temporary folder, made 0700 and checked like the
// working folders (the user's own, no link, closed to others). When neither
// can be had (another user holds the name) the client runs without the
// guard rather than not at all. The socket's name carries a hash of the
// application folder, so other folders are independent. An answer counts
// only from a peer of the same user (SO_PEERCRED), and only such a peer's
// request shows the window.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    // The longest a start waits for the lock of a start under way (or one
    // left by a copy that hangs).
    static constexpr int LockWaitMs = 250;
    // A connection that has not sent its whole request by then is closed,
    // and no more than this many are open at once.
    static constexpr int RequestWaitMs = 1000;
    static constexpr int MaxPeers = 16;

    explicit SingleInstance(const QString &appFolder, QObject *parent = nullptr);
    ~SingleInstance() override; // the socket is removed

    // Either hands this start over to a running copy (true: it was asked to
    // show itself, this process ends) or becomes the running copy and takes
    // later starts' requests (false). Checking and listening happen under a
    // lock file, so two starts at once cannot both become the running copy.
    bool handOverToRunningCopy();

    // Empty when no private folder could be had.
    QString socketPath() const { return m_socketPath; }

signals:
    void showRequested();

private:
    bool askRunningCopy() const;
    void takeRequests();
    void takePeer(QLocalSocket *peer);

    QString m_socketPath;
    QLocalServer *m_server = nullptr;
    int m_peers = 0;
};

} // namespace mirelo
