#include "protected_keys.h"

#include "cipher.h"
#include "command_line.h"

const QList<QByteArray> &ProtectedKeys()
{
    static const QList<QByteArray> keys = {"App_Key",  "App_Secret", "NickName", "TaoNvUrl", "TaoNZUrl",
                                           "TaoHGUrl", "ShangCheng", "MiaoZhe",  "FengYun",  "TaoXJUrl"};
    return keys;
}

bool IsProtectedKey(const QByteArray &key)
{
    for (const QByteArray &k : ProtectedKeys())
        if (k.compare(key, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

IniEntries ProtectSettings(const IniEntries &plain)
{
    IniEntries out;
    for (const auto &[key, value] : plain)
        out.append({key, IsProtectedKey(key) ? CipherString(value, BuildCipherKey().data(), true) : value});
    return out;
}

void CheckOneLineValue(const QByteArray &key, const QByteArray &value)
{
    if (value.contains('\n') || value.contains('\r'))
        throw CommandError("the value of " + key.toStdString() + " must be a single line");
}
