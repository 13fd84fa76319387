#pragma once

// Command-line handling shared by the mirelo-pack commands.

#include <QMap>
#include <QString>
#include <QStringList>
#include <stdexcept>

namespace mirelo {

// A wrong command line: main prints the message and the usage, exit status 2.
class UsageError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A failure while carrying out a command: message on stderr, exit status 1.
class CommandError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

struct ParsedArguments
{
    QStringList positional;
    QMap<QString, QString> options; // "--name" -> value
};

// Splits "--name value" options from positional arguments. Options not in
// allowed, or without a value, are usage errors.
ParsedArguments parseArguments(const QStringList &arguments, const QStringList &allowed);

QString usageText();

// Writes bytes to standard output / standard error as they are.
void printOut(const QByteArray &bytes);
void printError(const QString &message);

} // namespace mirelo
