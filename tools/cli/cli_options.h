#pragma once

// The command line of mirelo-cli.

#include "common/search_filters.h"

#include <QCommandLineParser>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace mirelo {

enum class CliCommand {
    Search,
    Category,
    Categories,
    Favourites,
    UrlSearch,
    UrlCategory,
    UrlCategories,
    FavouritesExport,
    FavouritesImport,
    FavouritesRefresh,
    Prices,
};

struct CliOptions
{
    QString appDir;     // with trailing "/"; empty: the executable's folder
    CliCommand command = CliCommand::Search;
    QString argument;   // keyword, category id, parent id, item id or file
    int page = 1;
    QDateTime timestamp; // invalid: the current time
    SearchFilters filters; // order and bounds of search and category
};

// The options mirelo-cli adds to its parser (besides --help and --version).
void addCliOptions(QCommandLineParser &parser);

// Reads the command and its options from a parsed command line. On a usage
// error returns false with a one-line message.
bool readCliOptions(const QCommandLineParser &parser, CliOptions *options, QString *error);

QString cliUsage();

} // namespace mirelo
