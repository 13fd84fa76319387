// Packaged settings (the skin archive's config.ini) and the local settings
// file with its one option.

#include "ucommon.h"

#include "../skin/uzipfile.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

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

bool loadIniFile(const QString &path, CSimpleIniA &ini)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = file.readAll();
    return ini.LoadData(data.constData(), size_t(data.size())) >= 0;
}

} // namespace

void TCommon::LoadPackagedSettings()
{
    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    if (!Zip.ReadEntry(QStringLiteral("config.ini"), stream))
        stream.buffer().clear(); // an unreadable entry reads as no settings at all
    const QByteArray text = stream.buffer();

    CSimpleIniA ini(true /* UTF-8 */);
    ini.LoadData(text.constData(), size_t(text.size()));

    // In the order of the table; the first protected value that does not
    // decode ends the creation here.
    auto decrypted = [&](const char *key) { return QString::fromUtf8(DecryptValue(readRaw(ini, key))); };
    App_Key = readRaw(ini, "App_Key");
    App_Secret = readRaw(ini, "App_Secret");
    NickName = readRaw(ini, "NickName");
    TaoNvUrl = decrypted("TaoNvUrl");
    TaoNZUrl = decrypted("TaoNZUrl");
    TaoHGUrl = decrypted("TaoHGUrl");
    Caption = readPlain(ini, "Caption");
    ShangCheng = decrypted("ShangCheng");
    MiaoZhe = decrypted("MiaoZhe");
    FengYun = decrypted("FengYun");
    TaoXJUrl = decrypted("TaoXJUrl");
    KeyWord = readPlain(ini, "KeyWord");

    // Plain extras; an absent or empty key keeps the built-in value.
    auto override = [&](const char *key, QString &member) {
        const QString value = readPlain(ini, key);
        if (!value.isEmpty())
            member = value;
    };
    override("Gateway", Gateway);
    override("HelpUrl", HelpUrl);
    override("Game3366Url", Game3366Url);
    override("Game4399Url", Game4399Url);
    override("Game7k7kUrl", Game7k7kUrl);
}

void TCommon::ReadLocalSettings()
{
    const QString path = AppPath + QStringLiteral("config.ini");
    if (!QFileInfo(path).isFile())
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

void TCommon::WriteLocalSettings()
{
    const QString path = AppPath + QStringLiteral("config.ini");
    if (!QFileInfo(path).isFile())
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
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw Exception(file.errorString());
    file.write(out.data(), qint64(out.size()));
    if (!file.commit())
        throw Exception(file.errorString());
}
