// Packaged settings (the skin archive's config.ini) and the local settings
// file with its one option.

#include "packaged_settings.h"
#include "private_files.h"
#include "app_services.h"

#include "skin_archive.h"

#include <QBuffer>

// char data stays UTF-8 bytes; no wide-character converter is needed. The
// packaged header compiles its templates only where asked to, and this is
// the one file that uses them.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include <string>

namespace {

const char *const Section = "config";

QString readPlain(const CSimpleIniA &ini, const char *key)
{
    return QString::fromUtf8(ini.GetValue(Section, key, ""));
}

QByteArray readRaw(const CSimpleIniA &ini, const char *key)
{
    return QByteArray(ini.GetValue(Section, key, ""));
}

// The local file is read and replaced without following a link at its name.
bool loadIniFile(const QString &path, CSimpleIniA &ini)
{
    const QByteArray data = PrivateFiles::readFile(path);
    return ini.LoadData(data.constData(), size_t(data.size())) >= 0;
}

} // namespace

PackagedSettingsText readPackagedSettingsText(const QByteArray &iniText)
{
    CSimpleIniA ini(true /* UTF-8 */);
    ini.LoadData(iniText.constData(), size_t(iniText.size()));

    PackagedSettingsText values;
    values.App_Key = readRaw(ini, "App_Key");
    values.App_Secret = readRaw(ini, "App_Secret");
    values.NickName = readRaw(ini, "NickName");
    values.TaoNvUrl = readRaw(ini, "TaoNvUrl");
    values.TaoNZUrl = readRaw(ini, "TaoNZUrl");
    values.TaoHGUrl = readRaw(ini, "TaoHGUrl");
    values.Caption = readPlain(ini, "Caption");
    values.ShangCheng = readRaw(ini, "ShangCheng");
    values.MiaoZhe = readRaw(ini, "MiaoZhe");
    values.FengYun = readRaw(ini, "FengYun");
    values.TaoXJUrl = readRaw(ini, "TaoXJUrl");
    values.KeyWord = readPlain(ini, "KeyWord");
    values.Gateway = readPlain(ini, "Gateway");
    values.HelpUrl = readPlain(ini, "HelpUrl");
    values.Game3366Url = readPlain(ini, "Game3366Url");
    values.Game4399Url = readPlain(ini, "Game4399Url");
    values.Game7k7kUrl = readPlain(ini, "Game7k7kUrl");
    return values;
}

void AppServices::loadPackagedSettings()
{
    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    if (!Zip.readEntry(QStringLiteral("config.ini"), stream))
        stream.buffer().clear(); // an unreadable entry reads as no settings at all
    const PackagedSettingsText ini = readPackagedSettingsText(stream.buffer());

    // In the order of the table; the first protected value that does not
    // decode ends the creation here.
    auto decrypted = [&](const QByteArray &value) { return QString::fromUtf8(decryptValue(value)); };
    App_Key = ini.App_Key;
    App_Secret = ini.App_Secret;
    NickName = ini.NickName;
    TaoNvUrl = decrypted(ini.TaoNvUrl);
    TaoNZUrl = decrypted(ini.TaoNZUrl);
    TaoHGUrl = decrypted(ini.TaoHGUrl);
    Caption = ini.Caption;
    ShangCheng = decrypted(ini.ShangCheng);
    MiaoZhe = decrypted(ini.MiaoZhe);
    FengYun = decrypted(ini.FengYun);
    TaoXJUrl = decrypted(ini.TaoXJUrl);
    KeyWord = ini.KeyWord;

    // Plain extras; an absent or empty key keeps the built-in value.
    auto override = [](const QString &value, QString &member) {
        if (!value.isEmpty())
            member = value;
    };
    override(ini.Gateway, Gateway);
    override(ini.HelpUrl, HelpUrl);
    override(ini.Game3366Url, Game3366Url);
    override(ini.Game4399Url, Game4399Url);
    override(ini.Game7k7kUrl, Game7k7kUrl);
}

void AppServices::readLocalSettings()
{
    const QString path = m_localSettingsPath;
    if (!PrivateFiles::checkFile(path))
        return;
    CSimpleIniA ini(true);
    bool keep = false;
    if (loadIniFile(path, ini)) {
        // Read as an integer: "true" and other text are not integers and read as false.
        bool ok = false;
        const int value = QByteArray(ini.GetValue(Section, "deltmp", "")).trimmed().toInt(&ok, 10);
        keep = ok && value != 0;
    }
    KeepCache = keep;
}

void AppServices::writeLocalSettings()
{
    const QString path = m_localSettingsPath;
    if (!PrivateFiles::checkFile(path))
        return; // never made here: a file removed while running stays removed
    CSimpleIniA ini(true);
    ini.SetSpaces(false);
    if (!loadIniFile(path, ini))
        throw Exception(QStringLiteral("Cannot read %1").arg(path));
    ini.SetValue(Section, "deltmp", KeepCache ? "1" : "0");
    std::string out;
    if (ini.Save(out) < 0)
        throw Exception(QStringLiteral("Cannot write %1").arg(path));

    // Written whole under a temporary name, so a failed write keeps the old file.
    PrivateFiles::replaceFile(path, QByteArray(out.data(), qsizetype(out.size())));
}
