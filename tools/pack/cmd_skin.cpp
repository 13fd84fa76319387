#include "bounded_file.h"
#include "command_line.h"
#include "commands.h"
#include "ini_text.h"
#include "protected_keys.h"
#include "skin_archive_io.h"
#include "skin/skin_entry.h"

#include <build_settings.h>

#include <QDir>

namespace mirelo {

int runSkin(const QStringList &arguments)
{
    const ParsedArguments parsed =
        parseArguments(arguments, {QStringLiteral("--pictures"), QStringLiteral("--settings"), QStringLiteral("--out")});
    if (!parsed.positional.isEmpty())
        throw UsageError("skin takes no positional arguments");
    for (const char *name : {"--pictures", "--settings", "--out"})
        if (!parsed.options.contains(QLatin1String(name)))
            throw UsageError(std::string("skin needs ") + name);

    const QString picturesDir = parsed.options.value(QStringLiteral("--pictures"));
    const QString settingsFile = parsed.options.value(QStringLiteral("--settings"));
    const QString out = parsed.options.value(QStringLiteral("--out"));

    // The client reads no entry past skinentry::MaxEntryBytes: neither does this.
    const IniEntries plain = parseConfigSection(readFileBounded(settingsFile, skinentry::MaxEntryBytes));
    checkSettings(plain); // a lone "\r" would start a line of its own in the client
    const QByteArray config = writeConfigSection(protectSettings(plain));

    const QDir dir(picturesDir);
    if (!dir.exists())
        throw CommandError(QStringLiteral("no folder %1").arg(picturesDir).toStdString());

    // Top-level files only, in name order; hidden files (build stamps) stay out.
    ArchiveEntries entries;
    for (const QString &name : dir.entryList(QDir::Files, QDir::Name)) {
        if (name == QLatin1String("config.ini"))
            throw CommandError(QStringLiteral("%1 holds a config.ini; the settings come from --settings")
                                   .arg(picturesDir)
                                   .toStdString());
        entries.append({name, readFileBounded(dir.filePath(name), skinentry::MaxEntryBytes)});
    }
    entries.append({QStringLiteral("config.ini"), config});

    writeArchiveAtomically(out, entries, BuildSettings::SkinPassword());
    return 0;
}

} // namespace mirelo
