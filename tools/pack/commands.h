#pragma once

// The mirelo-pack commands. Each takes the arguments after its name, returns
// the exit status, and throws UsageError or CommandError.

#include <QStringList>

namespace mirelo {

int runProtect(const QStringList &arguments, bool encrypt);
int runSkin(const QStringList &arguments);
int runFavouritesDb(const QStringList &arguments);
int runAppDir(const QStringList &arguments);

// Shared by favourites-db and app-dir. Throws CommandError, also when the
// file exists already.
void createFavouritesDatabase(const QString &path);

} // namespace mirelo
