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

// Words before `from` are known to be zero, which saves most of the work as
// the terms of a series shrink.
void divideBy(Fixed &x, std::uint32_t d, int from = 0)
{
    std::uint64_t rem = 0;
    for (int i = from; i < FixedWords; ++i) {
        const std::uint64_t cur = (rem << 32) | x[i];
        x[i] = std::uint32_t(cur / d);
        rem = cur % d;
    }
}

void divideInto(const Fixed &x, std::uint32_t d, Fixed &out, int from)
{
    std::uint64_t rem = 0;
    for (int i = from; i < FixedWords; ++i) {
        const std::uint64_t cur = (rem << 32) | x[i];
        out[i] = std::uint32_t(cur / d);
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

void add(Fixed &x, const Fixed &y, int from = 0)
{
    std::uint64_t carry = 0;
    for (int i = FixedWords - 1; i >= from; --i) {
        const std::uint64_t cur = std::uint64_t(x[i]) + y[i] + carry;
        x[i] = std::uint32_t(cur);
        carry = cur >> 32;
    }
    for (int i = from - 1; carry && i >= 0; --i) {
        const std::uint64_t cur = std::uint64_t(x[i]) + carry;
        x[i] = std::uint32_t(cur);
        carry = cur >> 32;
    }
}

void subtract(Fixed &x, const Fixed &y, int from = 0)
{
    std::int64_t borrow = 0;
    for (int i = FixedWords - 1; i >= from; --i) {
        std::int64_t cur = std::int64_t(x[i]) - y[i] - borrow;
        borrow = cur < 0 ? 1 : 0;
        if (cur < 0)
            cur += std::int64_t(1) << 32;
        x[i] = std::uint32_t(cur);
    }
    for (int i = from - 1; borrow && i >= 0; --i) {
        borrow = x[i] == 0 ? 1 : 0;
        x[i] -= 1;
    }
}

int firstNonZero(const Fixed &x, int from)
{
    while (from < FixedWords && x[from] == 0)
        ++from;
    return from;
}

// atan(1/n) = sum over k of (-1)^k / ((2k+1) n^(2k+1))
Fixed arctanInverse(std::uint32_t n)
{
    Fixed sum(FixedWords, 0);
    Fixed power(FixedWords, 0); // 1 / n^(2k+1)
    Fixed term(FixedWords, 0);
    power[0] = 1;
    divideBy(power, n);
    const std::uint64_t square = std::uint64_t(n) * n;
    int lead = 0;
    for (std::uint32_t k = 0; (lead = firstNonZero(power, lead)) < FixedWords; ++k) {
        divideInto(power, 2 * k + 1, term, lead);
        if (k % 2 == 0)
            add(sum, term, lead);
        else
            subtract(sum, term, lead);
        if (square <= 0xFFFFFFFFu) {
            divideBy(power, std::uint32_t(square), lead);
        } else {
            divideBy(power, n, lead);
            divideBy(power, n, lead);
        }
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

const std::uint32_t (&initialPArray())[18]
{
    return piTables().P;
}

const std::uint32_t (&initialSBoxes())[4][256]
{
    return piTables().S;
}
