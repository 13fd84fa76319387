#pragma once

// One entry of the skin archive, read through one libzip handle, with the
// checks every read makes: the entry must be encrypted (a plain entry would
// be protected by nothing) and must stay within a size bound, counted as it
// inflates, since the sizes an archive declares are not to be trusted.

#include <QByteArray>
#include <QString>
#include <string>

struct zip;

namespace mirelo {

namespace skinentry {

// Skin entries are small pictures and one short text.
constexpr qint64 MaxEntryBytes = 4 * 1024 * 1024;
// The archive file itself, checked before a byte of it is read.
constexpr qint64 MaxArchiveFileBytes = 64 * 1024 * 1024;
// A skin has about a hundred entries. The archive's directory is checked
// against these before libzip reads it, since libzip holds every entry it
// declares in memory.
constexpr qint64 MaxEntries = 4096;
constexpr qint64 MaxDirectoryBytes = 2 * 1024 * 1024;
// A skin picture is at most a window wide; a picture whose header claims
// more is not decoded.
constexpr int MaxPictureSide = 4096;
constexpr qint64 MaxPicturePixels = 4LL * 1024 * 1024;

// Opens the archive read-only with the password as the default of every
// entry. nullptr on failure, with libzip's reason in *error, or ours when the
// archive declares more than MaxEntries entries or a directory larger than
// MaxDirectoryBytes.
zip *openArchive(const QString &archiveFile, const std::string &password, QString *error = nullptr);

// Reads the entry called name (exact, no extension added) into bytes. False,
// with bytes empty, when it is missing, not encrypted, declared larger than
// MaxEntryBytes, inflates to more or fewer bytes than it declares, or fails
// to decrypt or to pass its check (wrong password, damaged data).
// password is the archive's, as given to openArchive.
bool read(zip *archive, const std::string &password, const QString &name, QByteArray &bytes);

} // namespace skinentry

} // namespace mirelo
