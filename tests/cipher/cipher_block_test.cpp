/*
 * Checks the starting tables, the single-block function and the key schedule directly, without
 * strings or streams in between. The block test predicts each result from the P-array alone,
 * because the block reduces to a XOR with two parity words. The schedule test builds on that same
 * relation to predict the P and S words from the key bytes. Keys and blocks are drawn from one
 * generator with a fixed seed, so a failure comes back on the next run.
 */
#include "cipher/cipher.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace mirelo {

namespace {

// Least significant byte first: 01 00 00 00 reads as 1. The block's halves use this order, while
// the schedule test joins key bytes most significant first.
std::uint32_t le(const std::uint8_t *b)
{
    return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
}

CipherKeyBytes randomKey(std::mt19937 &rng)
{
    CipherKeyBytes key;
    for (auto &b : key)
        b = std::uint8_t(rng());
    return key;
}

} // namespace

TEST(PiTables, KnownWords)
{
    const auto &P = initialPArray();
    const auto &S = initialSBoxes();
    EXPECT_EQ(P[0], 0x243F6A88u);
    EXPECT_EQ(P[1], 0x85A308D3u);
    EXPECT_EQ(P[2], 0x13198A2Eu);
    EXPECT_EQ(P[17], 0x8979FB1Bu);
    EXPECT_EQ(S[0][0], 0xD1310BA6u);
    EXPECT_EQ(S[0][1], 0x98DFB5ACu);
    EXPECT_EQ(S[0][255], 0x6E85076Au);
    EXPECT_EQ(S[1][0], 0x4B7A70E9u);
    EXPECT_EQ(S[2][0], 0xE93D5A68u);
    EXPECT_EQ(S[3][0], 0x3A39CE37u);
    EXPECT_EQ(S[3][255], 0x3AC372E6u);
}

TEST(CipherBlock, AmountsToXorWithParityOfPArray)
{
    std::mt19937 rng(12345);
    for (int round = 0; round < 20; ++round) {
        // The first round uses the application's own key, the other nineteen use random ones.
        const CipherKeyBytes key = round == 0 ? buildCipherKey() : randomKey(rng);
        CipherContext context;
        initCipher(key.data(), context);
        std::uint32_t even = 0, odd = 0;
        // Nine words go into each parity: P[0], P[2] to P[16] into even, P[1], P[3] to P[17] into
        // odd.
        for (int i = 0; i < 18; i += 2) {
            even ^= context.P[i];
            odd ^= context.P[i + 1];
        }
        for (int b = 0; b < 10; ++b) {
            std::uint8_t input[8];
            for (auto &x : input)
                x = std::uint8_t(rng());
            const std::uint32_t L = le(input), R = le(input + 4);

            std::uint8_t enc[8], dec[8];
            std::memcpy(enc, input, 8);
            std::memcpy(dec, input, 8);
            // Both directions start from the same bytes. A XOR is its own inverse, so the flag
            // must make no difference to the result.
            cipherBlock(context, enc, true);
            cipherBlock(context, dec, false);
            EXPECT_EQ(le(enc), L ^ even);
            EXPECT_EQ(le(enc + 4), R ^ odd);
            EXPECT_EQ(0, std::memcmp(enc, dec, 8)) << "encrypt and decrypt differ";

            cipherBlock(context, enc, true);
            EXPECT_EQ(0, std::memcmp(enc, input, 8)) << "encrypting twice is not the identity";
        }
    }
}

TEST(InitCipher, KeyScheduleDependsOnExactlySixteenKeyBytes)
{
    std::uint8_t longKey[24];
    // The values run from 1 to 162 without wrapping, so no two bytes of the key are equal.
    for (int i = 0; i < 24; ++i)
        longKey[i] = std::uint8_t(i * 7 + 1);
    std::uint8_t otherTail[24];
    std::memcpy(otherTail, longKey, 24);
    for (int i = 16; i < 24; ++i)
        otherTail[i] ^= 0xFF;

    CipherContext a, b;
    initCipher(longKey, a);
    initCipher(otherTail, b);
    EXPECT_EQ(0, std::memcmp(&a, &b, sizeof a)) << "bytes after the 16th influenced the schedule";

    // Every one of the 16 bytes matters.
    for (int i = 0; i < 16; ++i) {
        std::uint8_t changed[16];
        std::memcpy(changed, longKey, 16);
        // A single flipped bit is the smallest change a key byte can have, and it must already
        // show in the P-array.
        changed[i] ^= 0x01;
        CipherContext c;
        initCipher(changed, c);
        EXPECT_NE(0, std::memcmp(a.P, c.P, sizeof a.P)) << "key byte " << i << " ignored";
    }

    // The schedule replaces the initial tables entirely.
    EXPECT_NE(a.P[0], initialPArray()[0]);
    EXPECT_NE(a.S[3][255], initialSBoxes()[3][255]);
}

// Because the block function is a XOR with the parities of the P-array, the
// whole key schedule can be followed by hand: this checks the key bytes'
// order (cyclic, first byte most significant) and the chaining of the block.
TEST(InitCipher, ScheduleFollowsTheXorModel)
{
    const std::uint8_t key[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                                  0xF0, 0xE1, 0xD2, 0xC3, 0xB4, 0xA5, 0x96, 0x87};
    std::uint32_t P[18];
    std::memcpy(P, initialPArray(), sizeof P);
    // The key repeats every four words: i = 0 takes bytes 0 to 3, giving 0x01234567, i = 4 takes
    // them again, and i = 17 ends on bytes 4 to 7.
    for (int i = 0; i < 18; ++i) {
        const int k = (i * 4) % 16;
        P[i] ^= std::uint32_t(key[k]) << 24 | std::uint32_t(key[k + 1]) << 16 | std::uint32_t(key[k + 2]) << 8 |
                key[k + 3];
    }
    auto parities = [&](std::uint32_t &even, std::uint32_t &odd) {
        even = odd = 0;
        for (int i = 0; i < 18; i += 2) {
            even ^= P[i];
            odd ^= P[i + 1];
        }
    };
    std::uint32_t L = 0, R = 0, even, odd;
    // Each pass encrypts the previous output, starting from zero. The parities must be taken anew
    // each time, since the pair just stored has changed two of their words.
    for (int i = 0; i < 18; i += 2) {
        parities(even, odd);
        L ^= even;
        R ^= odd;
        P[i] = L;
        P[i + 1] = R;
    }
    // Taken once more after the last pair is stored; these two words then hold for all four
    // S-boxes.
    parities(even, odd);

    CipherContext context;
    initCipher(key, context);
    for (int i = 0; i < 18; ++i)
        EXPECT_EQ(context.P[i], P[i]) << "P" << i;

    // S-box steps: the P-array no longer changes, so the block toggles.
    for (int box = 0; box < 4; ++box) {
        // L enters as P[16], so S[0][0] is P[16] ^ even, S[0][2] is P[16] again, and so on. A box
        // takes 128 steps, an even number, so the next box starts from the same L and R.
        for (int j = 0; j < 256; j += 2) {
            L ^= even;
            R ^= odd;
            ASSERT_EQ(context.S[box][j], L) << "S" << box << "[" << j << "]";
            ASSERT_EQ(context.S[box][j + 1], R) << "S" << box << "[" << j + 1 << "]";
        }
    }
}

} // namespace mirelo
