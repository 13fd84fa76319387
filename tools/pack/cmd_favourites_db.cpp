/*
 * Creates a favourites database that appears under its final name only once its schema is
 * complete. An empty private file is made first, SQLite fills it, the connection is dropped and a
 * rename puts it in place. Failures are thrown as CommandError.
 */
#include "command_line.h"
#include "commands.h"

#include "common/favourites_schema.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace mirelo {

namespace {

// Run in this order: an index needs its table to exist.
const char *const Statements[] = {FavouritesTableSql, FavouritesIndexSql};

} // namespace

void createFavouritesDatabase(const QString &path)
{
    if (QFileInfo::exists(path))
        throw CommandError(QStringLiteral("%1 exists already; not overwriting it").arg(path).toStdString());

    // Built under a temporary name and renamed, so a failed run leaves no
    // half-made database behind. QFile::rename never replaces a file.
    const QString unique = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The temporary file sits beside the target, so the rename stays within one file system.
    const QString temporary = path + QStringLiteral(".partial-") + unique;
    const QString connection = QStringLiteral("pack-") + unique;
    QString error;
    // Made empty and owner-only first, so that SQLite takes it over with that
    // mode (its journal too): favourites are the user's alone.
    const int fd = ::open(QFile::encodeName(temporary).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          0600);
    // Nothing has been created at this point, so this throws without the cleanup below.
    if (fd < 0)
        throw CommandError(QStringLiteral("cannot create %1: %2")
                               .arg(temporary, QString::fromLocal8Bit(std::strerror(errno)))
                               .toStdString());
    ::close(fd);
    {
        // The enclosing braces destroy db and query before removeDatabase, which must not run
        // while objects still use the connection.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(temporary);
        if (!db.open()) {
            error = db.lastError().text();
        } else {
            QSqlQuery query(db);
            for (const char *statement : Statements) {
                if (!query.exec(QString::fromLatin1(statement))) {
                    error = query.lastError().text();
                    break;
                }
            }
            query.finish();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(connection);

    // Reached with the connection closed. If the path came into being after the first check, the
    // rename fails and the temporary file is removed.
    if (error.isEmpty() && !QFile::rename(temporary, path))
        error = QStringLiteral("cannot move it into place");
    if (!error.isEmpty()) {
        QFile::remove(temporary);
        throw CommandError(QStringLiteral("cannot create %1: %2").arg(path, error).toStdString());
    }
}

int runFavouritesDb(const QStringList &arguments)
{
    const ParsedArguments parsed = parseArguments(arguments, {});
    if (parsed.positional.size() != 1)
        throw UsageError("favourites-db takes one FILE");
    createFavouritesDatabase(parsed.positional.first());
    return 0;
}

} // namespace mirelo
