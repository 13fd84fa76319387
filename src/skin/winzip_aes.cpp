/*
 * Turns an entry's stored bytes (salt, check value, encrypted data, authentication code) into its
 * still compressed data. decrypt cuts the input into these parts and has deriveKey stretch the
 * password and salt into two keys and a check value. It compares the check value, then the code
 * over the encrypted data, and only when both match does applyKeyStream decrypt a copy. The output
 * stays empty on every failure.
 */
#include "skin/winzip_aes.h"

// The SHA-1 state is copied by value every round; OpenSSL 3 keeps the plain
// SHA1_* functions that allow it as deprecated, in favour of the EVP calls
// whose copies are the cost this file avoids.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

namespace mirelo {

namespace winzipaes {

namespace {

// These four values belong to the stored format. Another round count, for one, derives other keys,
// and existing entries no longer match their codes.
constexpr int Rounds = 1000;
constexpr int CheckBytes = 2;
constexpr int CodeBytes = 10;
constexpr int BlockBytes = 16;

const unsigned char *bytesOf(QByteArrayView view)
{
    return reinterpret_cast<const unsigned char *>(view.data());
}

// ECB serves here as the bare block cipher, run over counters and never over the data itself. An
// unknown key length gives nullptr, which decrypt refuses before the costly derivation.
const EVP_CIPHER *ecbCipher(int keyBits)
{
    switch (keyBits) {
    case 128:
        return EVP_aes_128_ecb();
    case 192:
        return EVP_aes_192_ecb();
    case 256:
        return EVP_aes_256_ecb();
    default:
        return nullptr;
    }
}

// XORs data with the key stream of AES-CTR as WinZip runs it: the counter is
// a 16-byte little-endian number starting at 1.
bool applyKeyStream(const EVP_CIPHER *cipher, const unsigned char *key, unsigned char *data, qsizetype size)
{
    const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                                 &EVP_CIPHER_CTX_free);
    if (!context || EVP_EncryptInit_ex(context.get(), cipher, nullptr, key, nullptr) != 1)
        return false;
    // Only whole blocks go in and no final call is made, so each update has to return all its
    // blocks; the test on produced checks that.
    EVP_CIPHER_CTX_set_padding(context.get(), 0);
    constexpr int BlocksAtOnce = 256;
    std::array<unsigned char, BlocksAtOnce * BlockBytes> counters{};
    // OpenSSL asks for a block of room beyond the input in the output.
    std::array<unsigned char, BlocksAtOnce * BlockBytes + BlockBytes> stream{};
    quint64 counter = 1; // the high half stays 0: 2^64 blocks are never reached
    for (qsizetype done = 0; done < size;) {
        // Rounded up to whole blocks: 20 bytes left need (20 + 15) / 16 = 2 blocks, and the last
        // 12 bytes of key stream go unused. This can happen only in the last pass, since the
        // earlier ones use all 256 blocks.
        const qsizetype blocks = std::min<qsizetype>(BlocksAtOnce, (size - done + BlockBytes - 1) / BlockBytes);
        counters.fill(0);
        for (qsizetype b = 0; b < blocks; ++b, ++counter) {
            // Lowest byte first: counter 1 is 01 00 and so on, counter 256 is 00 01. OpenSSL's own
            // CTR mode counts from the other end, so it would differ from the second block on. The
            // counter runs on between passes, the second starting at 257.
            for (int i = 0; i < 8; ++i)
                counters[size_t(b * BlockBytes + i)] = static_cast<unsigned char>(counter >> (8 * i));
        }
        int produced = 0;
        if (EVP_EncryptUpdate(context.get(), stream.data(), &produced, counters.data(), int(blocks * BlockBytes)) != 1
            || produced != int(blocks * BlockBytes))
            return false;
        const qsizetype n = std::min<qsizetype>(size - done, blocks * BlockBytes);
        for (qsizetype i = 0; i < n; ++i)
            data[done + i] ^= stream[size_t(i)];
        done += n;
    }
    return true;
}

} // namespace

QByteArray deriveKey(QByteArrayView password, QByteArrayView salt, int rounds, int length)
{
    // HMAC's inner and outer pads are hashed once; each round then costs two
    // SHA-1 compressions on copies of those states.
    std::array<unsigned char, SHA_CBLOCK> key{};
    // A password of up to 64 bytes is used as it is, with zeros after it; one of 70 bytes becomes
    // its 20-byte digest and 44 zeros.
    if (password.size() > SHA_CBLOCK)
        SHA1(bytesOf(password), size_t(password.size()), key.data());
    else
        std::memcpy(key.data(), password.data(), size_t(password.size()));
    std::array<unsigned char, SHA_CBLOCK> pad{};
    SHA_CTX inner;
    SHA_CTX outer;
    for (size_t i = 0; i < pad.size(); ++i)
        pad[i] = key[i] ^ 0x36;
    SHA1_Init(&inner);
    SHA1_Update(&inner, pad.data(), pad.size());
    for (size_t i = 0; i < pad.size(); ++i)
        pad[i] = key[i] ^ 0x5c;
    SHA1_Init(&outer);
    SHA1_Update(&outer, pad.data(), pad.size());
    OPENSSL_cleanse(key.data(), key.size());
    OPENSSL_cleanse(pad.data(), pad.size());

    QByteArray derived;
    derived.reserve(length);
    std::array<unsigned char, SHA_DIGEST_LENGTH> u{};
    std::array<unsigned char, SHA_DIGEST_LENGTH> sum{};
    // Each block gives 20 bytes and hashes its own number, from 1 and highest byte first, so
    // blocks differ under one salt. For 66 bytes four blocks run, and the last gives only 6.
    for (quint32 block = 1; derived.size() < length; ++block) {
        const unsigned char index[4] = {static_cast<unsigned char>(block >> 24), static_cast<unsigned char>(block >> 16),
                                        static_cast<unsigned char>(block >> 8), static_cast<unsigned char>(block)};
        SHA_CTX state = inner;
        SHA1_Update(&state, salt.data(), size_t(salt.size()));
        SHA1_Update(&state, index, sizeof index);
        SHA1_Final(u.data(), &state);
        state = outer;
        SHA1_Update(&state, u.data(), u.size());
        SHA1_Final(u.data(), &state);
        sum = u;
        // Starts at 1 because the salted hash above was the first round. Each round hashes the
        // previous u, and sum collects the XOR of them all, so the rounds of a block cannot run
        // side by side.
        for (int round = 1; round < rounds; ++round) {
            state = inner;
            SHA1_Update(&state, u.data(), u.size());
            SHA1_Final(u.data(), &state);
            state = outer;
            SHA1_Update(&state, u.data(), u.size());
            SHA1_Final(u.data(), &state);
            for (size_t i = 0; i < sum.size(); ++i)
                sum[i] ^= u[i];
        }
        derived.append(reinterpret_cast<const char *>(sum.data()),
                       std::min<qsizetype>(qsizetype(sum.size()), length - derived.size()));
    }
    OPENSSL_cleanse(&inner, sizeof inner);
    OPENSSL_cleanse(&outer, sizeof outer);
    OPENSSL_cleanse(u.data(), u.size());
    OPENSSL_cleanse(sum.data(), sum.size());
    return derived;
}

bool decrypt(QByteArrayView stored, int keyBits, QByteArrayView password, QByteArray *compressed)
{
    compressed->clear();
    const EVP_CIPHER *cipher = ecbCipher(keyBits);
    if (!cipher)
        return false;
    // For 256 bits the key is 32 bytes and the salt 16, so 16 + 2 + 10 = 28 bytes surround the
    // data, and 100 stored bytes hold 72 of data. Exactly 28 is accepted as empty data, whose code
    // is still checked.
    const int keyBytes = keyBits / 8;
    const int saltBytes = keyBytes / 2;
    if (stored.size() < saltBytes + CheckBytes + CodeBytes)
        return false;
    const QByteArrayView salt = stored.first(saltBytes);
    const QByteArrayView check = stored.sliced(saltBytes, CheckBytes);
    const QByteArrayView data = stored.sliced(saltBytes + CheckBytes, stored.size() - saltBytes - CheckBytes - CodeBytes);
    const QByteArrayView code = stored.last(CodeBytes);

    // The derived bytes: the encryption key, the authentication key, the check value.
    QByteArray keys = deriveKey(password, salt, Rounds, 2 * keyBytes + CheckBytes);
    const auto *encryptionKey = reinterpret_cast<const unsigned char *>(keys.constData());
    const unsigned char *authenticationKey = encryptionKey + keyBytes;
    // Two bytes let about one wrong password in 65536 through, so a match here is only an early
    // filter and the code below decides.
    bool ok = CRYPTO_memcmp(authenticationKey + keyBytes, check.data(), CheckBytes) == 0;
    if (ok) {
        unsigned char mac[EVP_MAX_MD_SIZE];
        unsigned int macBytes = 0;
        // Computed over the encrypted data, so damage shows before anything is decrypted. SHA-1
        // gives 20 bytes, of which the entry stores the first 10.
        ok = HMAC(EVP_sha1(), authenticationKey, keyBytes, bytesOf(data), size_t(data.size()), mac, &macBytes)
             && macBytes >= unsigned(CodeBytes) && CRYPTO_memcmp(mac, code.data(), CodeBytes) == 0;
    }
    if (ok) {
        QByteArray plain(data.data(), data.size());
        ok = applyKeyStream(cipher, encryptionKey, reinterpret_cast<unsigned char *>(plain.data()), plain.size());
        if (ok)
            *compressed = std::move(plain);
    }
    // The steps above carry ok along instead of returning, so that the derived keys are wiped on
    // failure too.
    OPENSSL_cleanse(keys.data(), size_t(keys.size()));
    return ok;
}

} // namespace winzipaes

} // namespace mirelo
