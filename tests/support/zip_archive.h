#pragma once

// Small password-protected archives made on the spot with libzip.

#include <QByteArray>
#include <QString>
#include <map>
#include <string>

namespace mirelo {

namespace testsupport {

// Writes an archive holding the entries, each encrypted with method
// (ZIP_EM_AES_256, ZIP_EM_TRAD_PKWARE, or ZIP_EM_NONE) and the password.
// Returns an empty string on success, else libzip's error.
QString writeArchive(const QString &path, const std::map<QString, QByteArray> &entries, int method,
                     const std::string &password);

// Adds the entries to an archive that exists, the same way.
QString addToArchive(const QString &path, const std::map<QString, QByteArray> &entries, int method,
                     const std::string &password);

} // namespace testsupport

} // namespace mirelo
