#pragma once

// WinZip AES, as the skin's entries are encrypted: the key derived from the
// password with PBKDF2-HMAC-SHA1 (1,000 rounds, a salt per entry), the data
// in AES-CTR with a little-endian counter, and an HMAC-SHA1 over the
// encrypted data. libzip decrypts the same format, but through OpenSSL's
// generic PBKDF2, which copies and allocates HMAC contexts every round: four
// times the work of the derivation below, and the start-up's skin readers
// spend most of their time there.

#include <QByteArray>
#include <QByteArrayView>

namespace mirelo {

namespace winzipaes {

// PBKDF2 (RFC 8018) with HMAC-SHA1.
QByteArray deriveKey(QByteArrayView password, QByteArrayView salt, int rounds, int length);

// An entry's stored bytes (salt, password check value, encrypted data,
// authentication code) decrypted to the compressed data. keyBits is 128, 192
// or 256. False, with *compressed empty, for a wrong password, data that
// fails its authentication code, or bytes too short to hold the parts.
bool decrypt(QByteArrayView stored, int keyBits, QByteArrayView password, QByteArray *compressed);

} // namespace winzipaes

} // namespace mirelo
