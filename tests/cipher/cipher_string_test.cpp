#include "cipher/cipher.h"

#include <QBuffer>
#include <gtest/gtest.h>

#include <cstring>

namespace mirelo {

namespace {

const std::uint8_t *key() { return buildCipherKey().data(); }

QByteArray protect(const QByteArray &plain) { return cipherString(plain, key(), true); }
QByteArray unprotect(const QByteArray &text) { return cipherString(text, key(), false); }

QByteArray plainOfLength(int n)
{
    QByteArray b;
    for (int i = 0; i < n; ++i)
        b += char('a' + i % 26);
    return b;
}

// Expects cipherString(text, decrypt) to fail with exactly this class and message.
template <class E>
void expectError(const QByteArray &text, const QString &message)
{
    try {
        unprotect(text);
        ADD_FAILURE() << "no error for \"" << text.constData() << "\"";
    } catch (const E &e) {
        EXPECT_EQ(e.message(), message) << text.constData();
    } catch (const std::exception &e) {
        ADD_FAILURE() << "unexpected error " << e.what();
    }
}

} // namespace

TEST(CipherString, RoundTripsAndSizes)
{
    for (int n : {0, 1, 7, 8, 9, 15, 16, 45, 100}) {
        const QByteArray plain = plainOfLength(n);
        const QByteArray text = protect(plain);
        const int cipherBytes = 8 * (n / 8 + 1);
        EXPECT_EQ(text.size(), 4 * ((cipherBytes + 2) / 3)) << n;
        EXPECT_EQ(QByteArray::fromBase64(text).size(), cipherBytes) << n;
        EXPECT_EQ(unprotect(text), plain) << n;
    }
    EXPECT_EQ(protect(plainOfLength(8)).size(), 24);
    const QByteArray empty = protect(QByteArray());
    EXPECT_EQ(empty.size(), 12);
    EXPECT_TRUE(empty.endsWith('='));
    EXPECT_EQ(unprotect(empty), QByteArray());
}

TEST(CipherString, BinaryAndUtf8ValuesSurvive)
{
    const QByteArray values[] = {
        QByteArray("\0\0\0\0\0\0\0\0\0", 9),
        QByteArray::fromHex("FF00FE01FD02FC03FB"),
        QStringLiteral("淘宝女装 http://example.com/?a=1&b=2").toUtf8(),
    };
    for (const QByteArray &v : values)
        EXPECT_EQ(unprotect(protect(v)), v) << v.toHex().constData();
}

TEST(CipherString, KeyMatters)
{
    // The whole cipher is a XOR with a 64-bit pad derived from the key, and
    // some key changes cancel out in that pad (bytes 12..15 enter the odd
    // words four times). Byte 0 enters the even words five times, so it shows.
    CipherKeyBytes other = buildCipherKey();
    other[0] ^= 0x40;
    const QByteArray plain = "http://example.com/a";
    const QByteArray a = cipherString(plain, key(), true);
    const QByteArray b = cipherString(plain, other.data(), true);
    EXPECT_NE(a, b);
    EXPECT_EQ(cipherString(b, other.data(), false), plain);
}

TEST(CipherString, EqualPlainBlocksGiveEqualCipherBlocks)
{
    const QByteArray cipher = QByteArray::fromBase64(protect("ABCDEFGHABCDEFGHxyz"));
    ASSERT_EQ(cipher.size(), 24);
    EXPECT_EQ(cipher.mid(0, 8), cipher.mid(8, 8));
    EXPECT_NE(cipher.mid(0, 8), cipher.mid(16, 8));
}

TEST(CipherString, Errors)
{
    const QString fileFormat = QStringLiteral("Invalid file format");
    const QString base64 = QStringLiteral("Invalid Base64 Character");
    // Decoded to fewer than 8 bytes.
    for (const char *text : {"", "QQ==", "QUJDREVGRw=="})
        expectError<CipherException>(text, fileFormat);

    const QByteArray good = protect("value");
    for (const QByteArray &text : {" " + good, good + "\n", good.left(4) + "\r\n" + good.mid(4), good + "~"})
        expectError<Exception>(text, base64);
    // A Base64 failure is the general class, not the cipher's.
    try {
        unprotect(good + " ");
        ADD_FAILURE();
    } catch (const CipherException &) {
        ADD_FAILURE() << "raised as CipherException";
    } catch (const Exception &) {
    }
}

TEST(CipherString, TrailingBytesAfterWholeBlocksAreIgnored)
{
    // 8 cipher bytes followed by 4 more: 12 decoded bytes, one block is read.
    const QByteArray cipher = QByteArray::fromBase64(protect("hello"));
    ASSERT_EQ(cipher.size(), 8);
    const QByteArray twelve = (cipher + "\x01\x02\x03\x04").toBase64();
    EXPECT_EQ(twelve.size(), 16);
    EXPECT_EQ(unprotect(twelve), QByteArray("hello"));

    // 20 bytes: two blocks read, 4 ignored.
    const QByteArray two = QByteArray::fromBase64(protect("0123456789"));
    ASSERT_EQ(two.size(), 16);
    EXPECT_EQ(unprotect((two + "zzzz").toBase64()), QByteArray("0123456789"));
}

TEST(CipherString, CountAboveSevenTakesAtMostTheBlock)
{
    // A last block whose count byte says 200 (only a wrong key or altered text
    // produce one): the reader takes its 7 value bytes and nothing more.
    CipherContext context;
    initCipher(key(), context);
    std::uint8_t block[8] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 200};
    cipherBlock(context, block, true);
    const QByteArray text = QByteArray(reinterpret_cast<const char *>(block), 8).toBase64();
    EXPECT_EQ(unprotect(text), QByteArray("abcdefg"));
}

TEST(CipherStream, ReadsFromCurrentPositionAndShortSourceFails)
{
    QByteArray plainBytes = "xxxxpayload";
    QBuffer plain(&plainBytes);
    plain.open(QIODevice::ReadOnly);
    plain.seek(4);
    QByteArray cipherBytes;
    QBuffer cipher(&cipherBytes);
    cipher.open(QIODevice::ReadWrite);
    cipherStream(plain, cipher, key(), true);
    EXPECT_EQ(cipherBytes.size(), 8);

    cipher.seek(0);
    QByteArray backBytes;
    QBuffer back(&backBytes);
    back.open(QIODevice::WriteOnly);
    cipherStream(cipher, back, key(), false);
    EXPECT_EQ(backBytes, QByteArray("payload"));

    QByteArray sevenBytes = cipherBytes.left(7);
    QBuffer seven(&sevenBytes);
    seven.open(QIODevice::ReadOnly);
    QByteArray sink;
    QBuffer out(&sink);
    out.open(QIODevice::WriteOnly);
    EXPECT_THROW(cipherStream(seven, out, key(), false), CipherException);
    EXPECT_TRUE(sink.isEmpty());
}

TEST(CipherString, OneKeyScheduleServesEveryValue)
{
    // The settings make the schedule once and decrypt every protected value
    // with it: using it must leave it as it was, in both directions.
    CipherContext context;
    initCipher(key(), context);
    for (int n : {0, 5, 8, 23, 64}) {
        const QByteArray plain = plainOfLength(n);
        const QByteArray text = cipherString(plain, context, true);
        EXPECT_EQ(text, protect(plain)) << n;
        EXPECT_EQ(cipherString(text, context, false), plain) << n;
    }
    std::uint8_t otherKey[16];
    std::memcpy(otherKey, key(), 16);
    otherKey[0] ^= 1;
    CipherContext other;
    initCipher(otherKey, other);
    EXPECT_NE(cipherString("secret", other, true), protect("secret"));
}

} // namespace mirelo
