#include "secret_input.h"

#include "client/regular_file.h"
#include "command_line.h"

#include <QFile>
#include <cstdio>

namespace mirelo {

namespace {

constexpr qint64 MaxSecretBytes = 64 * 1024;

} // namespace

QByteArray readSecretInput(const QString &source)
{
    const bool standardInput = source == QLatin1String("-");
    const QString name = standardInput ? QStringLiteral("standard input") : source;
    QByteArray text;
    if (standardInput) {
        QFile file;
        if (!file.open(stdin, QIODevice::ReadOnly))
            throw CommandError(QStringLiteral("cannot read %1: %2").arg(name, file.errorString()).toStdString());
        text = file.read(MaxSecretBytes + 1);
        if (text.size() > MaxSecretBytes)
            throw CommandError(QStringLiteral("%1 holds more than %2 bytes").arg(name).arg(MaxSecretBytes).toStdString());
    } else {
        QString why;
        if (!readRegularFile(source, MaxSecretBytes, &text, &why))
            throw CommandError(QStringLiteral("cannot read %1: %2").arg(name, why).toStdString());
    }
    if (text.endsWith('\n'))
        text.chop(text.endsWith("\r\n") ? 2 : 1);
    if (const qsizetype at = firstControlByte(text); at >= 0)
        throw CommandError(QStringLiteral("%1 holds a control character 0x%2 at byte %3; it must be one line of text")
                               .arg(name)
                               .arg(QString::number(uchar(text.at(at)), 16).rightJustified(2, QLatin1Char('0')).toUpper())
                               .arg(at)
                               .toStdString());
    return text;
}

} // namespace mirelo
