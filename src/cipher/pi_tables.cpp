// The initial Blowfish tables: the fractional hexadecimal digits of pi, made
// at build time by mirelo-pi-words.

#include "cipher/cipher.h"

#include <cstdint>
#include <cstring>

namespace mirelo {

namespace {

#include "pi_words.inc"

static_assert(sizeof PiFractionWords == (18 + 4 * 256) * sizeof(std::uint32_t));
static_assert(PiFractionWords[0] == 0x243F6A88u && PiFractionWords[18] == 0xD1310BA6u,
              "the tables must be the fractional digits of pi");

struct PiTables
{
    std::uint32_t P[18];
    std::uint32_t S[4][256];
};

constexpr PiTables makeTables()
{
    PiTables tables{};
    for (int i = 0; i < 18; ++i)
        tables.P[i] = PiFractionWords[i];
    for (int box = 0; box < 4; ++box)
        for (int i = 0; i < 256; ++i)
            tables.S[box][i] = PiFractionWords[18 + box * 256 + i];
    return tables;
}

constexpr PiTables Tables = makeTables();

} // namespace

const std::uint32_t (&initialPArray())[18]
{
    return Tables.P;
}

const std::uint32_t (&initialSBoxes())[4][256]
{
    return Tables.S;
}

} // namespace mirelo
