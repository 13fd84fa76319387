#pragma once

// Every file mirelo-pack reads may be anything (a device, a pipe, a file of
// gigabytes): none is read past a bound that fits what it should hold.

#include <QByteArray>
#include <QString>

namespace mirelo {

// The whole file, when it is a regular file (opened without blocking, so a
// FIFO cannot hold the packer) of at most maxBytes; throws CommandError
// otherwise, after reading no more than maxBytes + 1 bytes.
QByteArray readFileBounded(const QString &path, qint64 maxBytes);

} // namespace mirelo
