// The working folders: hiding and removing them.
// Names under the application folder are never followed through a link (see
// private_files.h).

#include "common/working_folders.h"

#include "common/private_files.h"

#include <QDir>
#include <QFileInfo>

namespace mirelo {

void markHidden(const QString &path)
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

    const QString hidden = info.absolutePath() + QStringLiteral("/.hidden");
    QByteArray existing;
    try {
        existing = PrivateFiles::readFile(hidden);
    } catch (const PrivateFiles::Refused &) {
        throw; // a link or another user's file: the creation error
    } catch (const Exception &) {
        return; // hiding is cosmetic; an unreadable list is left as it is
    }
    for (const QByteArray &line : existing.split('\n')) {
        if (QString::fromUtf8(line.endsWith('\r') ? line.chopped(1) : line) == name)
            return;
    }
    QByteArray entry = name.toUtf8() + '\n';
    if (!existing.isEmpty() && !existing.endsWith('\n'))
        entry.prepend('\n');
    try {
        PrivateFiles::appendToFile(hidden, entry);
    } catch (const PrivateFiles::Refused &) {
        throw;
    } catch (const Exception &) {
        // a folder that cannot take the list does without it
    }
}

bool deleteFolder(const QString &path)
{
    return PrivateFiles::removeFolder(path);
}

} // namespace mirelo
