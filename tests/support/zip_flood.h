#pragma once

// An archive of many empty stored entries, written byte by byte (libzip
// would take minutes to add a hundred thousand entries): its directory is
// what a reader has to hold.

#include <QString>

namespace mirelo {

namespace testsupport {

// Writes count empty entries named e0, e1, ... (ZIP64 end records when count
// passes 65,534). True on success.
bool writeEmptyEntries(const QString &path, qint64 count);

} // namespace testsupport

} // namespace mirelo
