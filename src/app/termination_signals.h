#pragma once

#include <QObject>

namespace mirelo {

// SIGTERM, SIGINT and SIGHUP (a logout, kill, Ctrl+C in the terminal) end the
// event loop as the Quit command does, so that everything is released in
// order: the one-copy socket removed, the window's place and the settings
// kept, the picture cache emptied. The handler only writes to a pipe; the
// event loop reads it.
class TerminationSignals : public QObject
{
    Q_OBJECT
public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override; // the default actions again
};

} // namespace mirelo
