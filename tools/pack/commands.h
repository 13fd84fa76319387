#pragma once

// The mirelo-pack commands. Each takes the arguments after its name, returns
// the exit status, and throws UsageError or CommandError.

#include <QStringList>

int RunProtect(const QStringList &arguments, bool encrypt);
int RunSkin(const QStringList &arguments);
int RunFavouritesDb(const QStringList &arguments);
int RunAppDir(const QStringList &arguments);

// Shared by favourites-db and app-dir. Throws CommandError, also when the
// file exists already.
void CreateFavouritesDatabase(const QString &path);
