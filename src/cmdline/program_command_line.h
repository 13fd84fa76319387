#pragma once

#include <QCommandLineParser>
#include <QString>
#include <QStringList>
#include <optional>

namespace mirelo {

// The conventions every Mirelo program keeps on its command line: --help and
// --version print to standard output and end with status 0 (before any display
// is opened), and a usage error prints one line and a hint to standard error
// and ends with status 2.
class ProgramCommandLine
{
public:
    static constexpr int UsageErrorStatus = 2;

    // PROGRAM is the name printed in messages; USAGE the text --help prints.
    ProgramCommandLine(QString program, QString usage);

    // The parser the program adds its own options to; --help/-h and
    // --version/-v are already there.
    QCommandLineParser &parser() { return m_parser; }

    // Parses ARGUMENTS (without the program's own path). Gives the exit status
    // when the program must end now: 0 after --help or --version, 2 after a
    // usage error (already printed); nothing when the program goes on.
    std::optional<int> parse(const QStringList &arguments);

    // Prints "PROGRAM: MESSAGE" and the hint; returns the status to exit with.
    int usageError(const QString &message) const;

    static QStringList argumentsOf(int argc, char **argv);

private:
    QString m_program;
    QString m_usage;
    QCommandLineParser m_parser;
};

} // namespace mirelo
