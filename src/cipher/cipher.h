#pragma once

// The protected-value cipher: a Blowfish-derived block function with its own
// framing of a byte sequence into 8-byte blocks, and the Base64 codec used to
// turn protected values into text.

#include "exception.h"

#include <QByteArray>
#include <array>
#include <cstdint>

class QIODevice;

class ECipherException : public Exception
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
const std::uint32_t (&InitialPArray())[18];
const std::uint32_t (&InitialSBoxes())[4][256];

void InitCipher(const std::uint8_t *key16, CipherContext &context);
void CipherBlock(const CipherContext &context, std::uint8_t block[8], bool encrypt);

// Both devices must be open; source is read from its current position.
// Throws ECipherException("Invalid file format").
void CipherStream(QIODevice &source, QIODevice &target, const std::uint8_t *key16, bool encrypt);
void Base64EncodeStream(QIODevice &source, QIODevice &target);
// Throws Exception("Invalid Base64 Character").
void Base64DecodeStream(QIODevice &source, QIODevice &target);

// encrypt: plain bytes -> protected text; !encrypt: protected text -> plain bytes.
QByteArray CipherString(const QByteArray &text, const std::uint8_t *key16, bool encrypt);

// The key of this build (a build setting).
const CipherKeyBytes &BuildCipherKey();
