// mirelo-pack: the distributor's tool. Protects setting values, packs skin
// archives and lays out application folders.

#include "cmdline/program_command_line.h"
#include "command_line.h"
#include "commands.h"

#include <QCoreApplication>

using namespace mirelo;

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    ProgramCommandLine commandLine(QStringLiteral("mirelo-pack"), usageText());
    // Everything after the command word is the command's own.
    commandLine.parser().setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    if (const std::optional<int> status = commandLine.parse(app.arguments().mid(1)))
        return *status;
    QStringList arguments = commandLine.parser().positionalArguments();
    if (arguments.isEmpty())
        return commandLine.usageError(QStringLiteral("no command given"));
    const QString command = arguments.takeFirst();
    try {
        if (command == QLatin1String("protect"))
            return runProtect(arguments, true);
        if (command == QLatin1String("unprotect"))
            return runProtect(arguments, false);
        if (command == QLatin1String("skin"))
            return runSkin(arguments);
        if (command == QLatin1String("favourites-db"))
            return runFavouritesDb(arguments);
        if (command == QLatin1String("app-dir"))
            return runAppDir(arguments);
        throw UsageError("unknown command " + command.toStdString());
    } catch (const UsageError &e) {
        return commandLine.usageError(QString::fromStdString(e.what()));
    } catch (const CommandError &e) {
        printError(QStringLiteral("mirelo-pack: %1").arg(QString::fromStdString(e.what())));
        return 1;
    } catch (const std::exception &e) {
        printError(QStringLiteral("mirelo-pack: %1").arg(QString::fromUtf8(e.what())));
        return 1;
    }
}
