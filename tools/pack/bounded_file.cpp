#include "bounded_file.h"

#include "command_line.h"

#include <QFile>

namespace mirelo {

QByteArray readFileBounded(const QString &path, qint64 maxBytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw CommandError(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()).toStdString());
    const auto tooLarge = [&] {
        return CommandError(
            QStringLiteral("%1 holds more than %2 bytes, more than a skin may hold").arg(path).arg(maxBytes).toStdString());
    };
    // A regular file says its size: a large one is refused without reading it.
    if (!file.isSequential() && file.size() > maxBytes)
        throw tooLarge();
    QByteArray bytes = file.read(maxBytes + 1);
    if (bytes.size() > maxBytes)
        throw tooLarge();
    if (file.error() != QFileDevice::NoError)
        throw CommandError(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()).toStdString());
    return bytes;
}

} // namespace mirelo
