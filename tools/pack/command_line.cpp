#include "command_line.h"

#include <cstdio>

namespace mirelo {

ParsedArguments parseArguments(const QStringList &arguments, const QStringList &allowed)
{
    ParsedArguments parsed;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &a = arguments.at(i);
        if (!a.startsWith(QLatin1String("--"))) {
            parsed.positional << a;
            continue;
        }
        if (!allowed.contains(a))
            throw UsageError("unknown option " + a.toStdString());
        if (i + 1 >= arguments.size())
            throw UsageError("option " + a.toStdString() + " needs a value");
        if (parsed.options.contains(a))
            throw UsageError("option " + a.toStdString() + " given twice");
        parsed.options.insert(a, arguments.at(++i));
    }
    return parsed;
}

QString usageText()
{
    return QStringLiteral(
        "usage:\n"
        "  mirelo-pack protect TEXT | - | --file FILE\n"
        "  mirelo-pack unprotect TEXT | - | --file FILE\n"
        "  mirelo-pack skin --pictures DIR --settings FILE --out FILE\n"
        "  mirelo-pack favourites-db FILE\n"
        "  mirelo-pack app-dir DIR [--gateway URL] [--app-key K] [--app-secret S | --app-secret-file FILE|-]\n"
        "                      [--nick N] [--skin FILE]\n"
        "  mirelo-pack --help | --version\n"
        "A secret given as TEXT or --app-secret is visible to every local user while the tool runs;\n"
        "- reads it from standard input, FILE from a file.");
}

void printOut(const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

void printError(const QString &message)
{
    const QByteArray bytes = message.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

} // namespace mirelo
