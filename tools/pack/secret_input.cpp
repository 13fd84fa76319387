#include "secret_input.h"

#include "command_line.h"

#include <QFile>
#include <cstdio>

namespace mirelo {

namespace {

constexpr qint64 MaxSecretBytes = 64 * 1024;

} // namespace

QByteArray readSecretInput(const QString &source)
{
    QFile file;
    const bool standardInput = source == QLatin1String("-");
    const bool opened = standardInput ? file.open(stdin, QIODevice::ReadOnly)
                                      : (file.setFileName(source), file.open(QIODevice::ReadOnly));
    const QString name = standardInput ? QStringLiteral("standard input") : source;
    if (!opened)
        throw CommandError(QStringLiteral("cannot read %1: %2").arg(name, file.errorString()).toStdString());
    QByteArray text = file.read(MaxSecretBytes + 1);
    if (text.size() > MaxSecretBytes)
        throw CommandError(QStringLiteral("%1 holds more than %2 bytes").arg(name).arg(MaxSecretBytes).toStdString());
    if (text.endsWith('\n'))
        text.chop(text.endsWith("\r\n") ? 2 : 1);
    return text;
}

} // namespace mirelo
