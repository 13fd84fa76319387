#include "app/single_instance.h"

#include "common/private_files.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QTimer>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mirelo {

namespace {

const QByteArray ShowRequest = "show\n";
const QByteArray ShowAnswer = "shown\n";
constexpr int AnswerWaitMs = 3000;

// XDG_RUNTIME_DIR counts only as the user's own folder closed to others.
QString ownRuntimeFolder()
{
    const QString runtime = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
    if (runtime.isEmpty() || !QDir::isAbsolutePath(runtime))
        return {};
    struct stat info{};
    if (::stat(QFile::encodeName(runtime).constData(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::geteuid() || (info.st_mode & 077) != 0)
        return {};
    return QDir::cleanPath(runtime);
}

// The runtime folder, else a folder of the user's own in the temporary
// folder; empty when that name is held by someone else.
QString privateFolder()
{
    const QString runtime = ownRuntimeFolder();
    if (!runtime.isEmpty())
        return runtime;
    const QString folder = QDir::cleanPath(QDir::tempPath()) + QStringLiteral("/mirelo-%1").arg(::geteuid());
    try {
        PrivateFiles::ensureFolder(folder); // 0700, the user's own, not a link
    } catch (const Exception &) {
        return {};
    }
    struct stat info{};
    if (::lstat(QFile::encodeName(folder).constData(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::geteuid() || (info.st_mode & 077) != 0)
        return {};
    return folder;
}

bool peerIsThisUser(qintptr descriptor)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    return descriptor >= 0 &&
           ::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 &&
           size == sizeof credentials && credentials.uid == ::geteuid();
}

} // namespace

SingleInstance::SingleInstance(const QString &appFolder, QObject *parent) : QObject(parent)
{
    const QString folder = privateFolder();
    if (folder.isEmpty())
        return;
    const QByteArray folderHash =
        QCryptographicHash::hash(QDir(appFolder).absolutePath().toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    m_socketPath = QStringLiteral("%1/mirelo-%2-%3.socket")
                       .arg(folder)
                       .arg(::geteuid())
                       .arg(QString::fromLatin1(folderHash));
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close(); // removes the socket file
}

bool SingleInstance::handOverToRunningCopy()
{
    if (m_socketPath.isEmpty())
        return false; // no private folder: this copy runs unguarded
    QLockFile lock(m_socketPath + QStringLiteral(".lock"));
    lock.setStaleLockTime(10000);
    // A lock held longer belongs to a start that hangs or a copy that died
    // in a way the lock file cannot tell: the check goes on without it.
    const bool locked = lock.tryLock(LockWaitMs);
    if (askRunningCopy())
        return true;
    takeRequests();
    if (locked)
        lock.unlock();
    return false;
}

bool SingleInstance::askRunningCopy() const
{
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(AnswerWaitMs))
        return false;
    // Only a copy of this user may end this start.
    if (!peerIsThisUser(socket.socketDescriptor()))
        return false;
    socket.write(ShowRequest);
    if (!socket.waitForBytesWritten(AnswerWaitMs))
        return false;
    // The answer says a window is there; a socket that takes the request but
    // never answers belongs to a copy that is hanging or ending.
    while (socket.bytesAvailable() < ShowAnswer.size()) {
        if (!socket.waitForReadyRead(AnswerWaitMs))
            return false;
    }
    return socket.read(ShowAnswer.size()) == ShowAnswer;
}

void SingleInstance::takeRequests()
{
    // A socket left by a copy that crashed answers nobody: take its place.
    QLocalServer::removeServer(m_socketPath);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    m_server->setMaxPendingConnections(MaxPeers);
    if (!m_server->listen(m_socketPath))
        return; // the client still runs; later starts are not handed over
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *peer = m_server->nextPendingConnection())
            takePeer(peer);
    });
}

void SingleInstance::takePeer(QLocalSocket *peer)
{
    if (m_peers >= MaxPeers || !peerIsThisUser(peer->socketDescriptor())) {
        peer->abort();
        peer->deleteLater();
        return;
    }
    ++m_peers;
    connect(peer, &QObject::destroyed, this, [this] { --m_peers; });
    connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
    // A peer that does not say what it wants in time is closed.
    QTimer::singleShot(RequestWaitMs, peer, [peer] { peer->abort(); peer->deleteLater(); });
    connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
        // One short line; anything longer is not ours.
        if (peer->bytesAvailable() > 64) {
            peer->abort();
            return;
        }
        if (!peer->canReadLine())
            return;
        if (peer->readLine(64) == ShowRequest) {
            emit showRequested();
            peer->write(ShowAnswer);
            peer->flush();
        }
        peer->disconnectFromServer();
    });
}

} // namespace mirelo
