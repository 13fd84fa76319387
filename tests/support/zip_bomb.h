#pragma once

// A password-protected archive whose one entry inflates to far more than its
// archive takes: the deflate stream of zero bytes is made once per MiB and
// repeated, and libzip stores it as it is (no compression pass over the
// inflated size), so even a 1 GiB entry is written in a moment.

#include <QByteArray>
#include <QString>
#include <map>
#include <string>

namespace mirelo {

namespace testsupport {

struct ZipBomb
{
    QString entry = QStringLiteral("config.ini");
    qint64 inflatedMiB = 1024; // zero bytes it really inflates to, in MiB
    qint64 declaredBytes = -1; // the size its headers state; -1: the true size
};

// Writes the bomb, AES-256 encrypted with the password, beside the other
// entries (encrypted the same way). Empty on success, else libzip's error.
QString writeZipBomb(const QString &path, const ZipBomb &bomb, const std::string &password,
                     const std::map<QString, QByteArray> &otherEntries = {});

} // namespace testsupport

} // namespace mirelo
