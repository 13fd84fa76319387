#pragma once

// Secrets given by file or standard input instead of on the command line,
// where every local user can read them (/proc/PID/cmdline).

#include <QByteArray>
#include <QString>

namespace mirelo {

// The text of FILE, or of standard input for "-", without one final line end
// ("\n" or "\r\n"), so that `echo secret | ...` and a file written by an
// editor give the bare secret. At most 64 KB; FILE must be a regular file
// (opened without blocking) and the text may hold no control character.
// Throws CommandError.
QByteArray readSecretInput(const QString &source);

} // namespace mirelo
