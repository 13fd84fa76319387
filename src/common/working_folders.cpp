// The working folders: hiding, clearing the picture cache, removing folders.

#include "ucommon.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

void TCommon::MarkHidden(const QString &path)
{
    // Linux has no hidden attribute; file managers hide the names listed in a
    // ".hidden" file of the same folder.
    const QString clean = QDir::cleanPath(path);
    const QFileInfo info(clean);
    if (!info.exists())
        return;
    const QString name = info.fileName();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return;

    QFile hidden(info.absolutePath() + QStringLiteral("/.hidden"));
    QByteArray existing;
    if (hidden.exists()) {
        if (!hidden.open(QIODevice::ReadOnly))
            return;
        existing = hidden.readAll();
        hidden.close();
        for (const QByteArray &line : existing.split('\n')) {
            if (QString::fromUtf8(line.endsWith('\r') ? line.chopped(1) : line) == name)
                return;
        }
    }
    if (!hidden.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    QByteArray entry = name.toUtf8() + '\n';
    if (!existing.isEmpty() && !existing.endsWith('\n'))
        entry.prepend('\n');
    hidden.write(entry);
}

void TCommon::ClearTempFolder()
{
    const QDir folder(TempPath);
    if (folder.exists()) {
        const QStringList files = folder.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
        for (const QString &name : files)
            QFile::remove(folder.filePath(name)); // errors are passed over
    }
    if (QFileInfo(TempPath).isDir())
        DeleteFolder(TempPath);
}

bool TCommon::DeleteFolder(const QString &path)
{
    return QDir(path).removeRecursively();
}
