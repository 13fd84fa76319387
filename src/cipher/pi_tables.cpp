// The initial Blowfish tables are the fractional hexadecimal digits of pi:
// 18 words for the P-array, then 4 x 256 words for the S-boxes. Rather than
// carrying 4 KiB of constants, they are computed once with Machin's formula
// (pi = 16 atan(1/5) - 4 atan(1/239)) in fixed-point arithmetic and kept.

#include "cipher.h"

#include <cstring>
#include <vector>

namespace {

constexpr int TableWords = 18 + 4 * 256;
constexpr int GuardWords = 4; // absorbs the truncation error of the series
// Word 0 is the integer part; word i holds bits 32(i-1)..32i-1 of the fraction.
constexpr int FixedWords = 1 + TableWords + GuardWords;

using Fixed = std::vector<std::uint32_t>;

void divideBy(Fixed &x, std::uint32_t d)
{
    std::uint64_t rem = 0;
    for (auto &w : x) {
        const std::uint64_t cur = (rem << 32) | w;
        w = std::uint32_t(cur / d);
        rem = cur % d;
    }
}

void multiplyBy(Fixed &x, std::uint32_t m)
{
    std::uint64_t carry = 0;
    for (auto it = x.rbegin(); it != x.rend(); ++it) {
        const std::uint64_t cur = std::uint64_t(*it) * m + carry;
        *it = std::uint32_t(cur);
        carry = cur >> 32;
    }
}

void add(Fixed &x, const Fixed &y)
{
    std::uint64_t carry = 0;
    for (int i = FixedWords - 1; i >= 0; --i) {
        const std::uint64_t cur = std::uint64_t(x[i]) + y[i] + carry;
        x[i] = std::uint32_t(cur);
        carry = cur >> 32;
    }
}

void subtract(Fixed &x, const Fixed &y)
{
    std::int64_t borrow = 0;
    for (int i = FixedWords - 1; i >= 0; --i) {
        std::int64_t cur = std::int64_t(x[i]) - y[i] - borrow;
        borrow = cur < 0 ? 1 : 0;
        if (cur < 0)
            cur += std::int64_t(1) << 32;
        x[i] = std::uint32_t(cur);
    }
}

bool isZero(const Fixed &x)
{
    for (auto w : x)
        if (w)
            return false;
    return true;
}

// atan(1/n) = sum over k of (-1)^k / ((2k+1) n^(2k+1))
Fixed arctanInverse(std::uint32_t n)
{
    Fixed sum(FixedWords, 0);
    Fixed power(FixedWords, 0); // 1 / n^(2k+1)
    power[0] = 1;
    divideBy(power, n);
    for (std::uint32_t k = 0; !isZero(power); ++k) {
        Fixed term = power;
        divideBy(term, 2 * k + 1);
        if (k % 2 == 0)
            add(sum, term);
        else
            subtract(sum, term);
        divideBy(power, n);
        divideBy(power, n);
    }
    return sum;
}

struct PiTables
{
    std::uint32_t P[18];
    std::uint32_t S[4][256];

    PiTables()
    {
        Fixed pi = arctanInverse(5);
        multiplyBy(pi, 16);
        Fixed b = arctanInverse(239);
        multiplyBy(b, 4);
        subtract(pi, b);
        const std::uint32_t *fraction = pi.data() + 1;
        std::memcpy(P, fraction, sizeof P);
        std::memcpy(S, fraction + 18, sizeof S);
    }
};

const PiTables &piTables()
{
    static const PiTables tables;
    return tables;
}

} // namespace

const std::uint32_t (&InitialPArray())[18]
{
    return piTables().P;
}

const std::uint32_t (&InitialSBoxes())[4][256]
{
    return piTables().S;
}
