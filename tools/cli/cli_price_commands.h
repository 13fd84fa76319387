#pragma once

// mirelo-cli's commands over the price memory and the favourites' CSV form.

#include "cli_commands.h"

#include <QDate>
#include <QDateTime>

namespace mirelo {

class AppServices;

// Remembers the prices of the items listed (a search's page) as day's.
// Returns a warning for standard error when the memory cannot be written.
QString rememberListedPrices(AppServices &services, const QDate &day);

CliResult pricesCommand(AppServices &services, const QString &id);
CliResult favouritesExportCommand(AppServices &services, const QString &file);
CliResult favouritesImportCommand(AppServices &services, const QString &file);
// now: the requests' timestamp and the day the prices are remembered as.
CliResult favouritesRefreshCommand(AppServices &services, const QDateTime &now);

} // namespace mirelo
