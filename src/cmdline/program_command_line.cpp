/*
 * Wraps QCommandLineParser and turns its outcome into an exit status or leave to go on. A program
 * adds its options through parser() before calling parse(); usageError() serves both failed
 * parsing and the program's own checks.
 */
#include "cmdline/program_command_line.h"

#include "cmdline/program_version.h"

#include <cstdio>

namespace mirelo {

namespace {

void write(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    // Flushed at once, so the text is out before the program ends and keeps its order with the
    // other stream.
    std::fflush(stream);
}

} // namespace

ProgramCommandLine::ProgramCommandLine(QString program, QString usage)
    : m_program(std::move(program)), m_usage(std::move(usage))
{
    // With this mode "-help" means "--help", not the short options h, e, l and p run together.
    m_parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    m_parser.addOption(QCommandLineOption(QStringList{QStringLiteral("h"), QStringLiteral("help")}));
    m_parser.addOption(QCommandLineOption(QStringList{QStringLiteral("v"), QStringLiteral("version")}));
}

std::optional<int> ProgramCommandLine::parse(const QStringList &arguments)
{
    // QCommandLineParser takes the first element as the program's path.
    const bool parsed = m_parser.parse(QStringList(m_program) + arguments);
    // --help and --version win over any other mistake on the line.
    if (m_parser.isSet(QStringLiteral("help"))) {
        write(stdout, m_usage.endsWith(QLatin1Char('\n')) ? m_usage : m_usage + QLatin1Char('\n'));
        return 0;
    }
    if (m_parser.isSet(QStringLiteral("version"))) {
        write(stdout, QStringLiteral("%1 %2\n").arg(m_program, QLatin1String(MireloVersion)));
        return 0;
    }
    if (!parsed)
        return usageError(m_parser.errorText());
    return std::nullopt;
}

int ProgramCommandLine::usageError(const QString &message) const
{
    // Both values go in with one arg() call, so a "%1" inside the message is printed as it stands.
    write(stderr, QStringLiteral("%1: %2\nTry '%1 --help' for more information.\n").arg(m_program, message));
    return UsageErrorStatus;
}

QStringList ProgramCommandLine::argumentsOf(int argc, char **argv)
{
    QStringList arguments;
    // Starts at 1 to leave out the program's path, since parse() puts m_program in that place.
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

} // namespace mirelo
