// Packaged settings (the skin archive's config.ini) and the local settings
// file with its one option.

#include "common/settings.h"

#include "common/default_settings.h"
#include "common/packaged_settings.h"
#include "common/private_files.h"
#include "skin/skin_archive.h"

#include <QBuffer>

// char data stays UTF-8 bytes; no wide-character converter is needed. The
// packaged header compiles its templates only where asked to, and this is
// the one file that uses them.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include <string>

namespace mirelo {

namespace {

const char *const Section = "config";
// The file holds one option; anything near this size is not the client's.
constexpr qint64 MaxLocalSettingsBytes = 64 * 1024;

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
    const QByteArray data = PrivateFiles::readFile(path, MaxLocalSettingsBytes);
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

Settings::Settings(const QString &localSettingsPath)
    : m_localSettingsPath(localSettingsPath)
    , m_cipherContext([] {
        auto context = std::make_unique<CipherContext>();
        initCipher(buildCipherKey().data(), *context);
        return context;
    }())
    , m_helpUrl(QString::fromLatin1(DefaultSettings::HelpUrl))
    , m_game3366Url(QString::fromLatin1(DefaultSettings::Game3366Url))
    , m_game4399Url(QString::fromLatin1(DefaultSettings::Game4399Url))
    , m_game7k7kUrl(QString::fromLatin1(DefaultSettings::Game7k7kUrl))
{
}

QByteArray Settings::decryptValue(const QByteArray &value) const
{
    return cipherString(value, *m_cipherContext, false);
}

QString Settings::appKey() const
{
    return QString::fromUtf8(decryptValue(m_appKey));
}

QByteArray Settings::appSecret() const
{
    return decryptValue(m_appSecret);
}

QString Settings::nickName() const
{
    return QString::fromUtf8(decryptValue(m_nickName));
}

void Settings::setProtectedCredential(Credential which, const QByteArray &protectedValue)
{
    switch (which) {
    case Credential::AppKey:
        m_appKey = protectedValue;
        break;
    case Credential::AppSecret:
        m_appSecret = protectedValue;
        break;
    case Credential::NickName:
        m_nickName = protectedValue;
        break;
    }
}

void Settings::loadPackaged(const SkinArchive &skin)
{
    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    if (!skin.readEntry(QStringLiteral("config.ini"), stream))
        stream.buffer().clear(); // an unreadable entry reads as no settings at all
    const PackagedSettingsText ini = readPackagedSettingsText(stream.buffer());

    // In the order of the table; the first protected value that does not
    // decode ends the creation here.
    auto decrypted = [&](const QByteArray &value) { return QString::fromUtf8(decryptValue(value)); };
    m_appKey = ini.App_Key;
    m_appSecret = ini.App_Secret;
    m_nickName = ini.NickName;
    m_womenswearUrl = decrypted(ini.TaoNvUrl);
    m_menswearUrl = decrypted(ini.TaoNZUrl);
    m_crownShopsUrl = decrypted(ini.TaoHGUrl);
    m_caption = ini.Caption;
    m_mallUrl = decrypted(ini.ShangCheng);
    m_gamesPageUrl = decrypted(ini.MiaoZhe);
    m_helpPageUrl = decrypted(ini.FengYun);
    m_similarItemsTemplate = decrypted(ini.TaoXJUrl);
    m_keyword = ini.KeyWord;

    // Plain extras; an absent or empty key keeps the built-in value.
    auto override = [](const QString &value, QString &member) {
        if (!value.isEmpty())
            member = value;
    };
    override(ini.Gateway, m_gateway);
    override(ini.HelpUrl, m_helpUrl);
    override(ini.Game3366Url, m_game3366Url);
    override(ini.Game4399Url, m_game4399Url);
    override(ini.Game7k7kUrl, m_game7k7kUrl);
}

void Settings::readLocal()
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
    m_keepCache = keep;
}

void Settings::writeLocal() const
{
    const QString path = m_localSettingsPath;
    if (!PrivateFiles::checkFile(path))
        return; // never made here: a file removed while running stays removed
    CSimpleIniA ini(true);
    ini.SetSpaces(false);
    if (!loadIniFile(path, ini))
        throw Exception(QStringLiteral("Cannot read %1").arg(path));
    ini.SetValue(Section, "deltmp", m_keepCache ? "1" : "0");
    std::string out;
    if (ini.Save(out) < 0)
        throw Exception(QStringLiteral("Cannot write %1").arg(path));

    // Written whole under a temporary name, so a failed write keeps the old file.
    PrivateFiles::replaceFile(path, QByteArray(out.data(), qsizetype(out.size())));
}

void Settings::moveOrigin(const QString &from, const QString &to)
{
    const QString prefix = from + QLatin1Char('/');
    for (QString *value : {&m_gateway, &m_womenswearUrl, &m_menswearUrl, &m_crownShopsUrl, &m_mallUrl, &m_gamesPageUrl, &m_helpPageUrl,
                           &m_similarItemsTemplate, &m_helpUrl, &m_game3366Url, &m_game4399Url, &m_game7k7kUrl}) {
        if (value->startsWith(prefix))
            value->replace(0, from.size(), to);
    }
}

} // namespace mirelo
