#pragma once

// The command line of mirelo-cli.

#include <QDateTime>
#include <QString>
#include <QStringList>

enum class CliCommand { Search, Category, Categories, Favourites, UrlSearch, UrlCategory, UrlCategories };

struct CliOptions
{
    QString appDir;     // with trailing "/"; empty: the executable's folder
    CliCommand command = CliCommand::Search;
    QString argument;   // keyword, category id or parent id
    int page = 1;
    QDateTime timestamp; // invalid: the current time
};

// On failure returns false with a message for standard error.
bool ParseCliOptions(const QStringList &arguments, CliOptions *options, QString *error);

QString CliUsage();
