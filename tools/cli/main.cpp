// mirelo-cli: the client's core without a window, for scripts and tests.
// It reads the application folder's skin archive and favourites and never
// creates or removes working files there, except that the prices it is
// shown are remembered in the price memory beside the favourites, and its
// favourites import adds to the favourites.

#include "cipher/exception.h"
#include "cli_commands.h"
#include "cli_options.h"
#include "cmdline/program_command_line.h"
#include "common/app_layout.h"
#include "common/app_services.h"
#include "skin/skin_archive.h"
#include "terminal_text.h"

#include <QCoreApplication>
#include <cstdio>

namespace mirelo {

namespace {

void writeError(const QString &message)
{
    // Messages carry the gateway's and the database's texts.
    const QByteArray text = "mirelo-cli: " + terminalLine(message).toUtf8() + '\n';
    std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
}

} // namespace

} // namespace mirelo

using namespace mirelo;

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    ProgramCommandLine commandLine(QStringLiteral("mirelo-cli"), cliUsage());
    addCliOptions(commandLine.parser());
    if (const std::optional<int> status = commandLine.parse(QCoreApplication::arguments().mid(1)))
        return *status;

    CliOptions options;
    QString error;
    if (!readCliOptions(commandLine.parser(), &options, &error))
        return commandLine.usageError(terminalLine(error));
    // Without --app-dir: the folder beside the executable when it holds a
    // skin, else the installed client's folders, as the window finds them.
    const AppLayout layout = options.appDir.isEmpty()
                                 ? AppLayout::detect(QCoreApplication::applicationDirPath())
                                 : AppLayout::portable(options.appDir);

    try {
        SkinArchive skin(layout.skinArchivePath());
        AppServices services(skin, layout, /*manageWorkingFiles=*/false);
        const CliResult result = runCliCommand(services, options);
        if (!result.warning.isEmpty())
            writeError(result.warning);
        if (!result.error.isEmpty()) {
            writeError(result.error);
            return 1;
        }
        std::fwrite(result.output.constData(), 1, size_t(result.output.size()), stdout);
        std::fflush(stdout);
        std::fwrite(result.notice.constData(), 1, size_t(result.notice.size()), stderr);
        return 0;
    } catch (const Exception &exception) {
        writeError(exception.message());
    } catch (const std::exception &exception) {
        writeError(QString::fromLocal8Bit(exception.what()));
    }
    return 1;
}
