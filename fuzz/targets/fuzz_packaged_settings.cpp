// The packaged settings' INI text from memory, then the protected values of
// it through the decrypter, as the start-up does. Then a round trip: settings
// made from the input are written the way the packer writes them (protected
// values encrypted, "[config]" with one line per key) and read back the way
// the client reads them; every value must come back unchanged.

#include "cipher/cipher.h"
#include "common/packaged_settings.h"
#include "ini_text.h"

#include <QString>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>

namespace mirelo {

namespace {

const char *const ProtectedKeys[] = {"App_Key", "App_Secret", "NickName", "TaoNvUrl", "TaoNZUrl",
                                     "TaoHGUrl", "ShangCheng", "MiaoZhe", "FengYun", "TaoXJUrl"};
const char *const PlainKeys[] = {"Caption", "KeyWord", "Gateway", "HelpUrl", "Game3366Url", "Game4399Url",
                                 "Game7k7kUrl"};

QByteArray protectedValueAt(const PackagedSettingsText &v, int i)
{
    switch (i) {
    case 0: return v.App_Key;
    case 1: return v.App_Secret;
    case 2: return v.NickName;
    case 3: return v.TaoNvUrl;
    case 4: return v.TaoNZUrl;
    case 5: return v.TaoHGUrl;
    case 6: return v.ShangCheng;
    case 7: return v.MiaoZhe;
    case 8: return v.FengYun;
    default: return v.TaoXJUrl;
    }
}

QString plainValue(const PackagedSettingsText &v, int i)
{
    switch (i) {
    case 0: return v.Caption;
    case 1: return v.KeyWord;
    case 2: return v.Gateway;
    case 3: return v.HelpUrl;
    case 4: return v.Game3366Url;
    case 5: return v.Game4399Url;
    default: return v.Game7k7kUrl;
    }
}

// The next field of the input: one length byte, then that many bytes.
QByteArray takeField(const std::uint8_t *&data, std::size_t &size)
{
    if (size == 0)
        return QByteArray();
    const std::size_t length = std::min<std::size_t>(*data, size - 1);
    const QByteArray field(reinterpret_cast<const char *>(data + 1), qsizetype(length));
    data += 1 + length;
    size -= 1 + length;
    return field;
}

// A plain value as an INI line can hold it: one line, no NUL, and no blank
// at either end (the reader trims those, like any INI reader).
QByteArray oneLine(QByteArray value)
{
    value.replace('\0', QByteArray()).replace('\r', QByteArray()).replace('\n', QByteArray());
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!value.isEmpty() && blank(value.front()))
        value.remove(0, 1);
    while (!value.isEmpty() && blank(value.back()))
        value.chop(1);
    return value;
}

void roundTrip(const std::uint8_t *data, std::size_t size, const std::uint8_t *key)
{
    IniEntries entries;
    QByteArray protectedValues[std::size(ProtectedKeys)];
    QByteArray plainValues[std::size(PlainKeys)];
    for (std::size_t i = 0; i < std::size(ProtectedKeys); ++i) {
        protectedValues[i] = takeField(data, size); // any bytes: stored encrypted
        entries.append({ProtectedKeys[i], cipherString(protectedValues[i], key, true)});
    }
    for (std::size_t i = 0; i < std::size(PlainKeys); ++i) {
        plainValues[i] = oneLine(takeField(data, size));
        entries.append({PlainKeys[i], plainValues[i]});
    }

    const PackagedSettingsText read = readPackagedSettingsText(writeConfigSection(entries));
    for (std::size_t i = 0; i < std::size(ProtectedKeys); ++i) {
        if (cipherString(protectedValueAt(read, int(i)), key, false) != protectedValues[i])
            std::abort();
    }
    for (std::size_t i = 0; i < std::size(PlainKeys); ++i) {
        if (plainValue(read, int(i)) != QString::fromUtf8(plainValues[i]))
            std::abort();
    }
}

} // namespace

} // namespace mirelo

using namespace mirelo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray text = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const PackagedSettingsText values = readPackagedSettingsText(text);
    const std::uint8_t *key = buildCipherKey().data();
    for (const QByteArray *value : {&values.App_Key, &values.App_Secret, &values.NickName, &values.TaoNvUrl,
                                    &values.TaoNZUrl, &values.TaoHGUrl, &values.ShangCheng, &values.MiaoZhe,
                                    &values.FengYun, &values.TaoXJUrl}) {
        try {
            cipherString(*value, key, false);
        } catch (const Exception &) {
        }
    }

    roundTrip(data, size, key);
    return 0;
}
