#pragma once

// The protected-value cipher: a Blowfish-derived block function with its own
// framing of a byte sequence into 8-byte blocks, and the Base64 codec used to
// turn protected values into text.

#include "cipher/exception.h"

#include <QByteArray>
#include <array>
#include <cstdint>

class QIODevice;

namespace mirelo {

class CipherException : public Exception
{
public:
    using Exception::Exception;
};

using CipherKeyBytes = std::array<std::uint8_t, 16>;

struct CipherContext
{
    std::uint32_t P[18];
    std::uint32_t S[4][256];
};

// The published initial tables (fractional hexadecimal digits of pi).
const std::uint32_t (&initialPArray())[18];
const std::uint32_t (&initialSBoxes())[4][256];

void initCipher(const std::uint8_t *key16, CipherContext &context);
void cipherBlock(const CipherContext &context, std::uint8_t block[8], bool encrypt);

// Both devices must be open; source is read from its current position.
// Throws CipherException("Invalid file format").
void cipherStream(QIODevice &source, QIODevice &target, const std::uint8_t *key16, bool encrypt);
// The same with a key schedule made beforehand by initCipher, for callers that
// use one key many times (the schedule is 521 block encryptions).
void cipherStream(QIODevice &source, QIODevice &target, const CipherContext &context, bool encrypt);
void base64EncodeStream(QIODevice &source, QIODevice &target);
// Throws Exception("Invalid Base64 Character").
void base64DecodeStream(QIODevice &source, QIODevice &target);

// encrypt: plain bytes -> protected text; !encrypt: protected text -> plain bytes.
QByteArray cipherString(const QByteArray &text, const std::uint8_t *key16, bool encrypt);
QByteArray cipherString(const QByteArray &text, const CipherContext &context, bool encrypt);

// The key of this build (a build setting).
const CipherKeyBytes &buildCipherKey();

} // namespace mirelo
