#include "cipher/cipher.h"
#include "command_line.h"
#include "commands.h"
#include "demo_links.h"
#include "ini_text.h"
#include "protected_keys.h"
#include "secret_input.h"
#include "skin_archive_io.h"

#include <build_settings.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace mirelo {

namespace {

// Options that replace a packaged setting, and the key each one sets.
struct SettingOption
{
    const char *option;
    const char *key;
};

const SettingOption SettingOptions[] = {
    {"--gateway", "Gateway"},
    {"--app-key", "App_Key"},
    {"--app-secret", "App_Secret"},
    {"--nick", "NickName"},
};

// --app-secret-file FILE (or - for standard input) stands for --app-secret,
// keeping the secret off the command line.
const char *const SecretFileOption = "--app-secret-file";

void writeSkin(const QString &source, const QString &target, const ParsedArguments &parsed)
{
    bool changed = false;
    for (const SettingOption &s : SettingOptions)
        changed = changed || parsed.options.contains(QLatin1String(s.option));
    if (!changed) {
        copyFileAtomically(source, target);
        return;
    }

    const std::string password = BuildSettings::SkinPassword();
    ArchiveEntries entries = readAllEntries(source, password);
    qsizetype configIndex = -1;
    for (qsizetype i = 0; i < entries.size(); ++i)
        if (entries.at(i).first == QLatin1String("config.ini"))
            configIndex = i;
    if (configIndex < 0) {
        entries.append({QStringLiteral("config.ini"), QByteArray()});
        configIndex = entries.size() - 1;
    }

    // The archive's values are already in their stored form; only the
    // replaced ones are protected here. Values carried over are checked like
    // new ones: the archive may come from anywhere.
    IniEntries settings = parseConfigSection(entries.at(configIndex).second);
    checkSettings(settings);
    if (parsed.options.contains(QStringLiteral("--gateway")))
        moveDemoLinks(settings, parsed.options.value(QStringLiteral("--gateway")).toUtf8());
    for (const SettingOption &s : SettingOptions) {
        const QString option = QLatin1String(s.option);
        if (!parsed.options.contains(option))
            continue;
        const QByteArray key = s.key;
        const QByteArray value = parsed.options.value(option).toUtf8();
        checkSettingValue(key, value);
        setIniValue(settings, key,
                    isProtectedKey(key) ? cipherString(value, buildCipherKey().data(), true) : value);
    }
    entries[configIndex].second = writeConfigSection(settings);
    writeArchiveAtomically(target, entries, password);
}

// The default skin, found from where this program is: installed, the
// package's copy (/usr/share/mirelo/skin.isn beside /usr/bin); in a build
// tree, the one the build packed (build/skin/ beside build/bin/). No path of
// the machine that built the program is kept in it.
QString defaultSkinPath()
{
    const QDir programs(QCoreApplication::applicationDirPath());
    const QString installed = programs.absoluteFilePath(QStringLiteral("../share/mirelo/skin.isn"));
    if (QFileInfo(installed).isFile())
        return QDir::cleanPath(installed);
    return QDir::cleanPath(programs.absoluteFilePath(QStringLiteral("../skin/default-skin.isn")));
}

} // namespace

int runAppDir(const QStringList &arguments)
{
    QStringList allowed{QStringLiteral("--skin"), QLatin1String(SecretFileOption)};
    for (const SettingOption &s : SettingOptions)
        allowed << QLatin1String(s.option);
    ParsedArguments parsed = parseArguments(arguments, allowed);
    if (parsed.positional.size() != 1)
        throw UsageError("app-dir takes one DIR");
    if (parsed.options.contains(QLatin1String(SecretFileOption))) {
        if (parsed.options.contains(QStringLiteral("--app-secret")))
            throw UsageError("give --app-secret or --app-secret-file, not both");
        const QString source = parsed.options.take(QLatin1String(SecretFileOption));
        parsed.options.insert(QStringLiteral("--app-secret"), QString::fromUtf8(readSecretInput(source)));
    }

    const QString skin = parsed.options.value(QStringLiteral("--skin"), defaultSkinPath());
    if (!QFileInfo(skin).isFile())
        throw CommandError(QStringLiteral("no skin archive %1").arg(skin).toStdString());

    const QDir dir(parsed.positional.first());
    if (!dir.mkpath(QStringLiteral("data")))
        throw CommandError(QStringLiteral("cannot make %1").arg(dir.filePath(QStringLiteral("data"))).toStdString());

    writeSkin(skin, dir.filePath(QStringLiteral("data/skin.isn")), parsed);

    const QString database = dir.filePath(QStringLiteral("data/data.db"));
    if (!QFileInfo::exists(database))
        createFavouritesDatabase(database);
    return 0;
}

} // namespace mirelo
