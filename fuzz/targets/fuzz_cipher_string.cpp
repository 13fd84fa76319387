// Protected values: decrypting any text either gives bytes or raises the
// cipher's own errors, and encrypting then decrypting gives back the input.

#include "cipher/cipher.h"

#include <QBuffer>
#include <cstdint>
#include <cstdlib>

using namespace mirelo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::uint8_t *key = buildCipherKey().data();

    try {
        cipherString(input, key, false);
    } catch (const Exception &) {
        // "Invalid Base64 Character" or "Invalid file format"
    }

    {
        QBuffer source;
        source.setData(input);
        source.open(QIODevice::ReadOnly);
        QBuffer target;
        target.open(QIODevice::WriteOnly);
        try {
            base64DecodeStream(source, target);
            // At most three bytes for every group of four characters.
            if (target.data().size() > (input.size() + 3) / 4 * 3)
                std::abort();
        } catch (const Exception &) {
        }
    }

    const QByteArray protectedText = cipherString(input, key, true);
    if (protectedText.size() % 4 != 0 || cipherString(protectedText, key, false) != input)
        std::abort();
    return 0;
}
