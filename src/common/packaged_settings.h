#pragma once

// The packaged settings (the skin archive's config.ini) as read from their
// INI text, before any protected value is decrypted. Reading needs no archive
// and no services object, so it can be tried alone on any bytes.

#include <QByteArray>
#include <QString>

namespace mirelo {

struct PackagedSettingsText
{
    // Protected values, exactly as stored.
    QByteArray App_Key, App_Secret, NickName;
    QByteArray TaoNvUrl, TaoNZUrl, TaoHGUrl, ShangCheng, MiaoZhe, FengYun, TaoXJUrl;
    // Plain values; empty when absent.
    QString Caption, KeyWord;
    QString Gateway, HelpUrl, Game3366Url, Game4399Url, Game7k7kUrl;
};

// Section "config" of the INI text; keys that are absent read as empty.
PackagedSettingsText readPackagedSettingsText(const QByteArray &iniText);

} // namespace mirelo
