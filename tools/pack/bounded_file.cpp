#include "bounded_file.h"

#include "client/regular_file.h"
#include "command_line.h"

namespace mirelo {

QByteArray readFileBounded(const QString &path, qint64 maxBytes)
{
    QByteArray bytes;
    QString why;
    if (readRegularFile(path, maxBytes, &bytes, &why))
        return bytes;
    // A regular file says its size: a large one is refused without reading it.
    if (why.startsWith(QLatin1String("it holds more than")))
        throw CommandError(
            QStringLiteral("%1 holds more than %2 bytes, more than a skin may hold").arg(path).arg(maxBytes).toStdString());
    throw CommandError(QStringLiteral("cannot read %1: %2").arg(path, why).toStdString());
}

} // namespace mirelo
