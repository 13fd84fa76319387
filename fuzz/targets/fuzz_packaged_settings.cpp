// The packaged settings' INI text from memory, then the protected values of
// it through the decrypter, as the start-up does.

#include "cipher.h"
#include "packaged_settings.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray text = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const PackagedSettingsText values = ReadPackagedSettingsText(text);
    const std::uint8_t *key = BuildCipherKey().data();
    for (const QByteArray *value : {&values.App_Key, &values.App_Secret, &values.NickName, &values.TaoNvUrl,
                                    &values.TaoNZUrl, &values.TaoHGUrl, &values.ShangCheng, &values.MiaoZhe,
                                    &values.FengYun, &values.TaoXJUrl}) {
        try {
            CipherString(*value, key, false);
        } catch (const Exception &) {
        }
    }
    return 0;
}
