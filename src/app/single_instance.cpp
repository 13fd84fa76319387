#include "app/single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <unistd.h>

namespace mirelo {

namespace {

const QByteArray ShowRequest = "show\n";
const QByteArray ShowAnswer = "shown\n";
constexpr int AnswerWaitMs = 3000;

QString runtimeFolder()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir(QString::fromLocal8Bit(runtime)).exists())
        return QString::fromLocal8Bit(runtime);
    return QDir::tempPath();
}

} // namespace

SingleInstance::SingleInstance(const QString &appFolder, QObject *parent) : QObject(parent)
{
    const QByteArray folderHash =
        QCryptographicHash::hash(QDir(appFolder).absolutePath().toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    m_socketPath = QStringLiteral("%1/mirelo-%2-%3.socket")
                       .arg(runtimeFolder())
                       .arg(::getuid())
                       .arg(QString::fromLatin1(folderHash));
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::handOverToRunningCopy()
{
    QLockFile lock(m_socketPath + QStringLiteral(".lock"));
    lock.setStaleLockTime(10000);
    // Without the lock (a folder we cannot write) the check still runs; only
    // two starts in the same instant could then both go on.
    const bool locked = lock.tryLock(AnswerWaitMs);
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
    if (!m_server->listen(m_socketPath))
        return; // the client still runs; later starts are not handed over
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *peer = m_server->nextPendingConnection()) {
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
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
    });
}

} // namespace mirelo
