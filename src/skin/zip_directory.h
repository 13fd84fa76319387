#pragma once

// What a ZIP archive's end records declare about its central directory, read
// from the file itself, so that an archive can be refused before a ZIP
// library has read (and allocated for) every entry it declares.

#include <QString>
#include <QtGlobal>

namespace mirelo {

struct ZipDirectory
{
    quint64 entries = 0;
    quint64 bytes = 0; // size of the central directory
};

// Reads the end of central directory record (and the ZIP64 one it points to)
// of the open file fd. False when there is none: the file is no ZIP archive.
bool readZipDirectory(int fd, ZipDirectory *directory);

// The reason to refuse an archive with this directory, or an empty text.
QString zipDirectoryProblem(const ZipDirectory &directory, quint64 maxEntries, quint64 maxBytes);

} // namespace mirelo
