#pragma once

// Reading and writing whole password-protected skin archives.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <string>

namespace mirelo {

using ArchiveEntries = QList<QPair<QString, QByteArray>>; // name, bytes; archive order

// Every entry of the archive, decrypted with the password. Throws CommandError.
ArchiveEntries readAllEntries(const QString &path, const std::string &password);

// Writes the entries, each AES-256 encrypted with the password, at the top
// level, into a temporary file beside path and renames it over path, so a
// reader never sees a half-written archive. Throws CommandError.
void writeArchiveAtomically(const QString &path, const ArchiveEntries &entries, const std::string &password);

// A skin archive holds at most SkinArchive::MaxBatchBytes that the client reads.
constexpr qint64 MaxArchiveBytes = 64 * 1024 * 1024;

// Copies a file of at most MaxArchiveBytes to path the same way (temporary file, then rename).
void copyFileAtomically(const QString &source, const QString &path);

} // namespace mirelo
