#pragma once

// The commands of mirelo-cli over one AppServices. Each fetches at most once.

#include "cli_options.h"

#include <QByteArray>
#include <QString>

namespace mirelo {

class AppServices;

struct CliResult
{
    QByteArray output; // for standard output
    QString error;     // empty on success; otherwise for standard error, exit status 1
    QByteArray notice; // for standard error also on success (the total of a search)
    QString warning;   // for standard error, whatever the status
};

// Throws Exception when a request cannot be built (a protected setting that
// does not decode) or the favourites cannot be read.
CliResult runCliCommand(AppServices &services, const CliOptions &options);

} // namespace mirelo
