// Base64 codec of protected values. Encoding is standard Base64 in one line.
// Decoding is deliberately lenient in the way packaged values rely on: only
// characters outside "+".."z" are rejected; anything else in that range that is
// not in the alphabet decodes as 127.

#include "cipher/cipher.h"

#include <QIODevice>
#include <array>

namespace mirelo {

namespace {

constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int EncodePiece = 45;          // bytes, 60 characters
constexpr int DecodePiece = 88;          // characters, 22 groups of 4
constexpr std::uint8_t NotInAlphabet = 127;

const std::array<std::uint8_t, 256> &decodeTable()
{
    static const std::array<std::uint8_t, 256> table = [] {
        std::array<std::uint8_t, 256> t;
        t.fill(NotInAlphabet);
        for (int i = 0; i < 64; ++i)
            t[std::uint8_t(Alphabet[i])] = std::uint8_t(i);
        return t;
    }();
    return table;
}

void writeAll(QIODevice &target, const QByteArray &bytes)
{
    if (!bytes.isEmpty() && target.write(bytes) != bytes.size())
        throw Exception(QStringLiteral("Cannot write the Base64 output"));
}

} // namespace

void base64EncodeStream(QIODevice &source, QIODevice &target)
{
    for (;;) {
        const QByteArray piece = source.read(EncodePiece);
        QByteArray out;
        out.reserve(60);
        const auto *b = reinterpret_cast<const std::uint8_t *>(piece.constData());
        const int n = int(piece.size());
        int i = 0;
        for (; i + 3 <= n; i += 3) {
            const std::uint32_t v = std::uint32_t(b[i]) << 16 | std::uint32_t(b[i + 1]) << 8 | b[i + 2];
            out += Alphabet[(v >> 18) & 63];
            out += Alphabet[(v >> 12) & 63];
            out += Alphabet[(v >> 6) & 63];
            out += Alphabet[v & 63];
        }
        if (n - i == 1) {
            const std::uint32_t v = std::uint32_t(b[i]) << 16;
            out += Alphabet[(v >> 18) & 63];
            out += Alphabet[(v >> 12) & 63];
            out += "==";
        } else if (n - i == 2) {
            const std::uint32_t v = std::uint32_t(b[i]) << 16 | std::uint32_t(b[i + 1]) << 8;
            out += Alphabet[(v >> 18) & 63];
            out += Alphabet[(v >> 12) & 63];
            out += Alphabet[(v >> 6) & 63];
            out += '=';
        }
        writeAll(target, out);
        if (n != EncodePiece)
            break;
    }
}

// The encoder never writes a text whose length is not a multiple of four. A
// last group that is cut short decodes as if its missing characters were "=":
// two or three characters give the one or two bytes they fully determine, a
// single character gives nothing. Nothing is ever read past the text.
void base64DecodeStream(QIODevice &source, QIODevice &target)
{
    const auto &table = decodeTable();
    for (;;) {
        const QByteArray piece = source.read(DecodePiece);
        if (piece.isEmpty())
            break;
        const int n = int(piece.size());
        QByteArray out;
        out.reserve(66);
        for (int start = 0; start < n; start += 4) {
            const int have = std::min(4, n - start);
            char c[4] = {'=', '=', '=', '='};
            for (int k = 0; k < have; ++k) {
                c[k] = piece[start + k];
                if (c[k] < '+' || c[k] > 'z')
                    throw Exception(QStringLiteral("Invalid Base64 Character"));
            }
            if (have == 1)
                continue;
            const std::uint8_t d0 = table[std::uint8_t(c[0])];
            const std::uint8_t d1 = table[std::uint8_t(c[1])];
            const std::uint8_t d2 = table[std::uint8_t(c[2])];
            const std::uint8_t d3 = table[std::uint8_t(c[3])];
            out += char(std::uint8_t(d0 << 2 | d1 >> 4));
            if (c[2] != '=') {
                out += char(std::uint8_t(d1 << 4 | d2 >> 2));
                if (c[3] != '=')
                    out += char(std::uint8_t(d2 << 6 | d3));
            }
        }
        writeAll(target, out);
        if (n != DecodePiece)
            break;
    }
}

} // namespace mirelo
