#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

namespace mirelo {

// One copy of the client per user and application folder. A second start
// asks the running copy to show its window and ends; two copies on one folder
// would share the favourites and the picture cache, and the one that quits
// first would empty the cache under the other.
//
// The socket lives in the user's runtime folder (XDG_RUNTIME_DIR, private to
// the user) or, without one, in the temporary folder with access for the
// user only; its name carries the user id and a hash of the folder, so other
// users and other folders are independent.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    explicit SingleInstance(const QString &appFolder, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Either hands this start over to a running copy (true: it was asked to
    // show itself, this process ends) or becomes the running copy and takes
    // later starts' requests (false). Checking and listening happen under a
    // lock file, so two starts at once cannot both become the running copy.
    bool handOverToRunningCopy();

    QString socketPath() const { return m_socketPath; }

signals:
    void showRequested();

private:
    bool askRunningCopy() const;
    void takeRequests();

    QString m_socketPath;
    QLocalServer *m_server = nullptr;
};

} // namespace mirelo
