#include "protected_keys.h"

#include "cipher/cipher.h"
#include "command_line.h"

namespace mirelo {

const QList<QByteArray> &protectedKeys()
{
    static const QList<QByteArray> keys = {"App_Key",  "App_Secret", "NickName", "TaoNvUrl", "TaoNZUrl",
                                           "TaoHGUrl", "ShangCheng", "MiaoZhe",  "FengYun",  "TaoXJUrl"};
    return keys;
}

bool isProtectedKey(const QByteArray &key)
{
    for (const QByteArray &k : protectedKeys())
        if (k.compare(key, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

IniEntries protectSettings(const IniEntries &plain)
{
    IniEntries out;
    for (const auto &[key, value] : plain)
        out.append({key, isProtectedKey(key) ? cipherString(value, buildCipherKey().data(), true) : value});
    return out;
}

namespace {

qsizetype firstControlCharacter(const QByteArray &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text.at(i));
        if (byte < 0x20 || byte == 0x7F)
            return i;
    }
    return -1;
}

std::string describe(const QByteArray &text, qsizetype at)
{
    return QString::asprintf("control character 0x%02X at byte %lld", static_cast<unsigned char>(text.at(at)),
                             static_cast<long long>(at))
        .toStdString();
}

} // namespace

void checkSettingValue(const QByteArray &key, const QByteArray &value)
{
    const std::string rule = "; a setting must be printable text on one line";
    if (const qsizetype at = firstControlCharacter(key); at >= 0)
        throw CommandError("a settings key holds a " + describe(key, at) + rule);
    if (const qsizetype at = firstControlCharacter(value); at >= 0)
        throw CommandError("the value of " + key.toStdString() + " holds a " + describe(value, at) + rule);
}

void checkSettings(const IniEntries &entries)
{
    for (const auto &[key, value] : entries)
        checkSettingValue(key, value);
}

} // namespace mirelo
