#pragma once

// The user's own working files and folders beside the executable (the picture
// cache folder, the local config.ini, .hidden). The application folder may be
// writable by others, so a name there is never trusted to lead where it says:
// symbolic links are not followed, and a folder or file that belongs to
// someone else is refused. What is made is for the user alone (folders 0700,
// files 0600). Errors are Exception with a message naming the path.

#include "cipher/exception.h"

#include <QByteArray>
#include <QString>

namespace mirelo {

namespace PrivateFiles {

// A name refused outright: a link, not a regular file or folder, or another
// user's. Other failures (a full disk, no permission) are plain Exception.
class Refused : public Exception
{
public:
    using Exception::Exception;
};

// Makes the folder (0700) when missing; an existing one must be a real folder
// of the user's own, and loses any group or other permission.
void ensureFolder(const QString &path);

// An existing folder the client keeps its files in (a "mirelo" folder, a
// portable data/) must be the user's own and writable by no one else; it is
// refused otherwise, not changed. Links at the name are followed.
void checkOwnFolder(const QString &path);

// An existing file must be a regular file of the user's own (its group or
// other permissions are removed); a missing one is fine. Returns whether it exists.
bool checkFile(const QString &path);

// Takes group and other permissions away from a regular file of the user's
// own; anything else at the name is left alone. For files the client uses but
// does not own the rules of (the favourites database).
void restrictIfOwn(const QString &path) noexcept;

// The whole file, read without following a link at its name; refused as
// checkFile refuses, and refused when it holds more than maxBytes (a negative
// bound: none). Empty when missing.
QByteArray readFile(const QString &path, qint64 maxBytes = -1);

// Makes a new file (0600) with the bytes; fails when the name exists already.
void createFile(const QString &path, const QByteArray &bytes);

// Appends to the file, making it (0600) when missing.
void appendToFile(const QString &path, const QByteArray &bytes);

// Replaces the file whole: written under a temporary name in the same folder
// and renamed over it, so a link at the name is replaced, never written through.
void replaceFile(const QString &path, const QByteArray &bytes);

// Removes what the folder holds, then the folder: regular files and real
// sub-folders only, never through a link (a link, and anything else, stays,
// and then so does the folder). A path that is a link or no folder of the
// user's is left alone. Returns whether the folder is gone.
bool removeFolder(const QString &path);

} // namespace PrivateFiles

} // namespace mirelo
