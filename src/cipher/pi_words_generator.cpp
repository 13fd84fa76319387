// mirelo-pi-words: writes the initial Blowfish tables, the fractional
// hexadecimal digits of pi (18 words for the P-array, then 4 x 256 words for
// the S-boxes), as a C++ array for the cipher to include. They are worked out
// with Machin's formula (pi = 16 atan(1/5) - 4 atan(1/239)) in fixed-point
// arithmetic at build time: the same sums at run time cost about 120 ms of
// every start of the client.
//
//   mirelo-pi-words OUTPUT_FILE

#include <cstdint>
#include <cstdio>
#include <vector>

namespace mirelo {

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

} // namespace

} // namespace mirelo

using namespace mirelo;

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: mirelo-pi-words OUTPUT_FILE\n");
        return 2;
    }
    Fixed pi = arctanInverse(5);
    multiplyBy(pi, 16);
    Fixed b = arctanInverse(239);
    multiplyBy(b, 4);
    subtract(pi, b);

    std::FILE *out = std::fopen(argv[1], "w");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(out, "// Made by mirelo-pi-words: the first %d fractional words of pi.\n", TableWords);
    std::fprintf(out, "constexpr std::uint32_t PiFractionWords[%d] = {\n", TableWords);
    for (int i = 0; i < TableWords; ++i)
        std::fprintf(out, "0x%08Xu,%s", unsigned(pi[size_t(1 + i)]), i % 6 == 5 ? "\n" : " ");
    std::fprintf(out, "\n};\n");
    return std::fclose(out) == 0 ? 0 : 1;
}
