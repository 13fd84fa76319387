#include "cipher/cipher.h"

#include <QBuffer>
#include <gtest/gtest.h>

#include <random>

namespace mirelo {

namespace {

QByteArray encode(const QByteArray &bytes)
{
    QByteArray in = bytes, out;
    QBuffer source(&in), target(&out);
    source.open(QIODevice::ReadOnly);
    target.open(QIODevice::WriteOnly);
    base64EncodeStream(source, target);
    return out;
}

QByteArray decode(const QByteArray &text)
{
    QByteArray in = text, out;
    QBuffer source(&in), target(&out);
    source.open(QIODevice::ReadOnly);
    target.open(QIODevice::WriteOnly);
    base64DecodeStream(source, target);
    return out;
}

QByteArray randomBytes(int n, unsigned seed)
{
    std::mt19937 rng(seed);
    QByteArray b(n, '\0');
    for (auto &c : b)
        c = char(rng());
    return b;
}

} // namespace

TEST(Base64, MatchesStandardEncodingAcrossPieces)
{
    // 45-byte encoder pieces and 88-character decoder pieces are crossed.
    for (int n : {0, 1, 2, 3, 44, 45, 46, 65, 66, 67, 89, 90, 91, 132, 133, 200}) {
        const QByteArray bytes = randomBytes(n, unsigned(n) + 1);
        const QByteArray text = encode(bytes);
        EXPECT_EQ(text, bytes.toBase64()) << n << " bytes";
        EXPECT_FALSE(text.contains('\n'));
        EXPECT_EQ(decode(text), bytes) << n << " bytes";
    }
}

TEST(Base64, RejectsCharactersOutsidePlusToZ)
{
    const QByteArray bad[] = {
        "QUJD QUJD", "QUJD\nQUJD", "QUJD\r\n", "QUJ*", "{UJD", "QUJ~", "QU\tD", QByteArray("QU\0D", 4),
        "QUJ\xC3\xA4", // a UTF-8 letter
        // far behind the first piece
        QByteArray(88, 'A') + QByteArray(8, 'B') + " ",
    };
    for (const QByteArray &text : bad) {
        try {
            decode(text);
            ADD_FAILURE() << "accepted " << text.toHex().constData();
        } catch (const CipherException &) {
            ADD_FAILURE() << "wrong error class for " << text.toHex().constData();
        } catch (const Exception &e) {
            EXPECT_EQ(e.message(), QStringLiteral("Invalid Base64 Character"));
        }
    }
}

TEST(Base64, LenientDecodingOfCharactersInRange)
{
    struct Case
    {
        const char *text;
        QByteArray bytes;
    };
    const Case cases[] = {
        // ':' is in range but not in the alphabet: it decodes as 127.
        {"A:AA", QByteArray::fromHex("07F000")},
        {"AA:A", QByteArray::fromHex("001FC0")},
        // "=" at the third place gives one byte whatever follows.
        {"QQ=A", "A"},
        {"QQ==QUI=", "AAB"},
        // "=" at the fourth place gives two bytes; decoding goes on after it.
        {"QUI=QUJD", "ABABC"},
        // A cut-short last group gives the bytes its characters determine.
        {"QUJDQQ", "ABCA"},
        {"QUJDQUI", "ABCAB"},
        {"QUJDQ", "ABC"},
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(decode(c.text), c.bytes) << c.text;
}

} // namespace mirelo
