// The block cipher of protected values, its framing into 8-byte blocks and
// the text-level transform. The block function deliberately differs from
// published Blowfish (F is taken once from the entry block, no final swap):
// values already packaged were made with it.

#include "cipher/cipher.h"

#include <build_settings.h>

#include <QBuffer>
#include <QIODevice>
#include <algorithm>
#include <cstring>

namespace mirelo {

namespace {

const QString InvalidFileFormat = QStringLiteral("Invalid file format");

std::uint32_t readLe(const std::uint8_t *b)
{
    return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
}

void writeLe(std::uint8_t *b, std::uint32_t v)
{
    b[0] = std::uint8_t(v);
    b[1] = std::uint8_t(v >> 8);
    b[2] = std::uint8_t(v >> 16);
    b[3] = std::uint8_t(v >> 24);
}

std::uint32_t F(const CipherContext &c, std::uint32_t x)
{
    return ((c.S[0][x >> 24] + c.S[1][(x >> 16) & 255]) ^ c.S[2][(x >> 8) & 255]) + c.S[3][x & 255];
}

// cipherBlock's encryption of the block whose halves are L and R (little-endian words).
inline void encryptWords(const CipherContext &c, std::uint32_t &L, std::uint32_t &R)
{
    const std::uint32_t FL = F(c, L);
    const std::uint32_t FR = F(c, R);
    L ^= c.P[0];
    for (int i = 1; i <= 15; i += 2) {
        R ^= c.P[i] ^ FL;
        L ^= c.P[i + 1] ^ FR;
    }
    R ^= c.P[17];
}

// Reads exactly n bytes or throws: a short read means the source is not a
// whole number of blocks.
void readExactly(QIODevice &source, std::uint8_t *to, qint64 n)
{
    if (n == 0)
        return;
    if (source.read(reinterpret_cast<char *>(to), n) != n)
        throw CipherException(InvalidFileFormat);
}

void writeAll(QIODevice &target, const std::uint8_t *from, qint64 n)
{
    if (n > 0 && target.write(reinterpret_cast<const char *>(from), n) != n)
        throw CipherException(QStringLiteral("Cannot write the cipher output"));
}

qint64 remainingSize(QIODevice &source)
{
    if (source.isSequential())
        return source.bytesAvailable();
    return std::max<qint64>(0, source.size() - source.pos());
}

} // namespace

void initCipher(const std::uint8_t *key16, CipherContext &context)
{
    std::memcpy(context.P, initialPArray(), sizeof context.P);
    std::memcpy(context.S, initialSBoxes(), sizeof context.S);

    int cursor = 0;
    for (auto &p : context.P) {
        std::uint32_t word = 0;
        for (int k = 0; k < 4; ++k) {
            word = (word << 8) | key16[cursor];
            cursor = (cursor + 1) % 16;
        }
        p ^= word;
    }

    // The chain of 521 encryptions of the schedule, on the two words directly:
    // the same as cipherBlock on the block they form, without the byte round
    // trips. It runs at every decryption, so its cost matters.
    std::uint32_t L = 0;
    std::uint32_t R = 0;
    for (int i = 0; i < 18; i += 2) {
        encryptWords(context, L, R);
        context.P[i] = L;
        context.P[i + 1] = R;
    }
    for (auto &box : context.S) {
        for (int j = 0; j < 256; j += 2) {
            encryptWords(context, L, R);
            box[j] = L;
            box[j + 1] = R;
        }
    }
}

void cipherBlock(const CipherContext &context, std::uint8_t block[8], bool encrypt)
{
    const auto &P = context.P;
    // F of each half is taken from the block as it is on entry and kept for
    // every round.
    const std::uint32_t FL = F(context, readLe(block));
    const std::uint32_t FR = F(context, readLe(block + 4));
    std::uint32_t L = readLe(block);
    std::uint32_t R = readLe(block + 4);

    if (encrypt) {
        L ^= P[0];
        for (int i = 1; i <= 15; i += 2) {
            R ^= P[i] ^ FL;
            L ^= P[i + 1] ^ FR;
        }
        R ^= P[17];
    } else {
        R ^= P[17];
        for (int i = 16; i >= 2; i -= 2) {
            L ^= P[i] ^ FR;
            R ^= P[i - 1] ^ FL;
        }
        L ^= P[0];
    }

    writeLe(block, L);
    writeLe(block + 4, R);
}

void cipherStream(QIODevice &source, QIODevice &target, const std::uint8_t *key16, bool encrypt)
{
    CipherContext context;
    initCipher(key16, context);
    cipherStream(source, target, context, encrypt);
}

void cipherStream(QIODevice &source, QIODevice &target, const CipherContext &context, bool encrypt)
{
    const qint64 m = remainingSize(source);
    std::uint8_t block[8];

    if (encrypt) {
        for (qint64 n = m / 8; n > 0; --n) {
            readExactly(source, block, 8);
            cipherBlock(context, block, true);
            writeAll(target, block, 8);
        }
        std::memset(block, 0, sizeof block);
        const int rest = int(m % 8);
        readExactly(source, block, rest);
        block[7] = std::uint8_t(rest);
        cipherBlock(context, block, true);
        writeAll(target, block, 8);
        return;
    }

    for (qint64 n = m / 8 - 1; n > 0; --n) {
        readExactly(source, block, 8);
        cipherBlock(context, block, false);
        writeAll(target, block, 8);
    }
    readExactly(source, block, 8);
    cipherBlock(context, block, false);
    // The producer never writes a count above 7; a wrong key or altered text
    // can. Cap it at 7 so only value bytes of this block are ever taken, and
    // do not report it: such input is not detected, only cut short.
    const int count = std::min<int>(block[7], 7);
    writeAll(target, block, count);
}

QByteArray cipherString(const QByteArray &text, const std::uint8_t *key16, bool encrypt)
{
    CipherContext context;
    initCipher(key16, context);
    return cipherString(text, context, encrypt);
}

QByteArray cipherString(const QByteArray &text, const CipherContext &context, bool encrypt)
{
    QByteArray sourceBytes = text;
    QBuffer source(&sourceBytes);
    source.open(QIODevice::ReadOnly);

    QByteArray middleBytes;
    QBuffer middle(&middleBytes);
    middle.open(QIODevice::ReadWrite);

    QByteArray resultBytes;
    QBuffer result(&resultBytes);
    result.open(QIODevice::WriteOnly);

    if (encrypt) {
        cipherStream(source, middle, context, true);
        middle.seek(0);
        base64EncodeStream(middle, result);
    } else {
        base64DecodeStream(source, middle);
        middle.seek(0);
        cipherStream(middle, result, context, false);
    }
    result.close();
    return resultBytes;
}

const CipherKeyBytes &buildCipherKey()
{
    static const CipherKeyBytes key = [] {
        CipherKeyBytes k{};
        std::copy(BuildSettings::CipherKey.begin(), BuildSettings::CipherKey.end(), k.begin());
        return k;
    }();
    return key;
}

} // namespace mirelo
