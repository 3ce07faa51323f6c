#include "input/NumberText.h"

#include "base/CommandErrors.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <cfloat>
#include <cstdint>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <vector>

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

locale_t CLocale()
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return c;
}

// The 18 significant decimal digits of a positive finite x, rounded to nearest with ties
// to even, as the whole number q = d1d2...d18 (10^17 <= q < 10^18), and the exponent E
// with x = 0.d1d2...d18 x 10^E as rounded.
struct Digits18 {
    std::uint64_t q;
    int exponent;
};

// A 256-bit unsigned integer, least significant word first: just enough for an exact
// decimal conversion of ordinary extended values without the C library's slow path.
struct Wide {
    std::uint64_t w[4] = {0, 0, 0, 0};

    bool MultiplyBy(std::uint64_t factor)
    {
        unsigned __int128 carry = 0;
        for (auto& word : w) {
            const unsigned __int128 product = static_cast<unsigned __int128>(word) * factor + carry;
            word = static_cast<std::uint64_t>(product);
            carry = product >> 64;
        }
        return carry == 0;
    }
    bool Bit(int i) const { return (w[i / 64] >> (i % 64)) & 1u; }
    bool AnyBitBelow(int k) const
    {
        for (int i = 0; i < k / 64; ++i)
            if (w[i])
                return true;
        return k % 64 != 0 && (w[k / 64] & ((std::uint64_t(1) << (k % 64)) - 1)) != 0;
    }
    // The bits from k upwards, which the caller knows to fit into 64 bits.
    std::uint64_t ShiftedRight(int k) const
    {
        const int word = k / 64, bit = k % 64;
        std::uint64_t result = w[word] >> bit;
        if (bit != 0 && word + 1 < 4)
            result |= w[word + 1] << (64 - bit);
        return result;
    }
};

constexpr std::uint64_t Pow10_18 = 1000000000000000000ull;

constexpr auto PowersOf10 = [] {
    std::array<std::uint64_t, 20> powers{};
    powers[0] = 1;
    for (std::size_t i = 1; i < powers.size(); ++i)
        powers[i] = powers[i - 1] * 10;
    return powers;
}();

// "00" "01" ... "99"
constexpr auto DigitPairTable = [] {
    std::array<char, 200> pairs{};
    for (int i = 0; i < 100; ++i) {
        pairs[2 * i] = static_cast<char>('0' + i / 10);
        pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();
const char* const DigitPairs = DigitPairTable.data();

// The format's own fields of an extended value: a 64-bit significand with its integer bit,
// the biased exponent and the sign; x = m * 2^(biased - 16383 - 63).
struct ExtendedBits {
    std::uint64_t m;
    int biased;
    bool negative;

    explicit ExtendedBits(const long double& x)
    {
        static_assert(LDBL_MANT_DIG == 64, "the x87 extended format");
        unsigned char bytes[10];
        std::memcpy(bytes, &x, sizeof bytes);
        std::memcpy(&m, bytes, sizeof m);
        biased = (bytes[9] & 0x7F) << 8 | bytes[8];
        negative = bytes[9] & 0x80;
    }
    // A normal number as the x87 makes it: neither zero, subnormal, infinite, NaN nor one of
    // the encodings without the integer bit. Only these take the whole-number conversion.
    ExtendedBits(std::uint64_t significand, int biasedExponent, bool sign)
        : m(significand), biased(biasedExponent), negative(sign)
    {
    }
    bool Normal() const { return biased != 0 && biased != 0x7FFF && (m >> 63) != 0; }
};

void AppendDigits(std::string& out, int P, int D, bool negative, const Digits18& exact, bool decimalComma);

// q / 10^n for n = 0 .. 16, each by a constant divisor: a multiplication, where a division
// by a variable takes longer than the rest of the conversion.
template <int... N>
std::uint64_t DividedByPowerOf10(std::uint64_t q, int n, std::integer_sequence<int, N...>)
{
    std::uint64_t quotient = q;
    ((n == N ? (quotient = q / PowersOf10[N], true) : false) || ...);
    return quotient;
}
std::uint64_t DividedByPowerOf10(std::uint64_t q, int n)
{
    return DividedByPowerOf10(q, n, std::make_integer_sequence<int, 17>());
}

// x = m * 2^-k exactly; the 18 digits are round(m * 10^s / 2^k) for s = 17 - floor(log10 x).
// `bits` are those of a normal x.
bool ExactDigits18(const ExtendedBits& bits, Digits18& out)
{
    const std::uint64_t m = bits.m;
    const int biased = bits.biased;
    const int binaryExponent = biased - 16383 + 1;  // x = (m / 2^64) * 2^binaryExponent
    const int k = 64 - binaryExponent;
    if (k <= 0 || k > 250)
        return false;
    // floor((binaryExponent - 1) * log10 2) in whole numbers (exact for |n| < 1651): a
    // floating-point floor would switch the x87 rounding mode twice, which costs more
    // than the rest of the conversion.
    int decade = ((binaryExponent - 1) * 78913) >> 18;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int s = 17 - decade;
        if (k <= 0 || k > 250 || s < 0 || s > 50)
            return false;
        std::uint64_t q;
        bool half, belowHalf;
        if (s <= 19 && k < 128) {
            // m * 10^s fits into 128 bits: the usual case, in two machine words.
            const unsigned __int128 n = static_cast<unsigned __int128>(m) * PowersOf10[s];
            const unsigned __int128 shifted = n >> k;
            if (shifted >> 64 != 0)
                return false;
            q = static_cast<std::uint64_t>(shifted);
            half = (n >> (k - 1)) & 1u;
            belowHalf = (n & ((static_cast<unsigned __int128>(1) << (k - 1)) - 1)) != 0;
        } else {
            Wide n;
            n.w[0] = m;
            for (int left = s; left > 0; left -= 19)
                if (!n.MultiplyBy(PowersOf10[std::min(left, 19)]))
                    return false;
            q = n.ShiftedRight(k);
            if (k + 64 < 256 && (n.ShiftedRight(k + 64) != 0))
                return false;
            half = n.Bit(k - 1);
            belowHalf = n.AnyBitBelow(k - 1);
        }
        if (q >= Pow10_18) {  // the decade was one too low
            ++decade;
            continue;
        }
        if (half && (belowHalf || (q & 1u)))
            ++q;
        if (q == Pow10_18) {
            q = Pow10_18 / 10;
            ++decade;
        }
        out.q = q;
        out.exponent = decade + 1;
        return true;
    }
    return false;
}

Digits18 DecimalDigits18(long double x)
{
    Digits18 result;
    if (!(x < LDBL_MIN) && ExactDigits18(ExtendedBits(x), result))
        return result;
    // Far from the ordinary range: the C library's exact conversion, d.ddd...e±XX.
    char printed[64];
    std::snprintf(printed, sizeof printed, "%.17Le", x);
    int count = 0;
    result.q = 0;
    const char* p = printed;
    for (; *p && *p != 'e'; ++p)
        if (IsDigit(*p) && count < 18) {
            result.q = result.q * 10 + static_cast<unsigned>(*p - '0');
            ++count;
        }
    for (; count < 18; ++count)
        result.q *= 10;
    result.exponent = (*p == 'e') ? std::atoi(p + 1) + 1 : 1;
    return result;
}


// Texts of at most 19 significant digits with a small exponent: the digits M and the
// power of ten are both exact in extended, so one multiplication or division gives the
// correctly rounded value. Returns false for every other text (validated beforehand).
bool FastTextToReal(std::string_view text, long double& value)
{
    static constexpr long double Powers[] = {1e0L, 1e1L, 1e2L, 1e3L, 1e4L, 1e5L, 1e6L, 1e7L, 1e8L, 1e9L,
        1e10L, 1e11L, 1e12L, 1e13L, 1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L, 1e20L, 1e21L, 1e22L,
        1e23L, 1e24L, 1e25L, 1e26L, 1e27L};
    std::size_t i = 0;
    bool negative = false;
    if (text[i] == '+' || text[i] == '-')
        negative = text[i++] == '-';
    std::uint64_t m = 0;
    int digits = 0;
    int scale = 0;
    bool afterPoint = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.') {
            afterPoint = true;
            continue;
        }
        if (!IsDigit(c))
            break;
        if (m == 0 && c == '0') {  // leading zeros carry no digit
            if (afterPoint)
                --scale;
            continue;
        }
        if (++digits > 19)
            return false;
        m = m * 10 + static_cast<unsigned>(c - '0');
        if (afterPoint)
            --scale;
    }
    if (i < text.size()) {  // the exponent
        ++i;
        bool negativeExponent = false;
        if (text[i] == '+' || text[i] == '-')
            negativeExponent = text[i++] == '-';
        int exponent = 0;
        for (; i < text.size(); ++i) {
            if (exponent > 100000)
                return false;
            exponent = exponent * 10 + (text[i] - '0');
        }
        scale += negativeExponent ? -exponent : exponent;
    }
    if (m == 0) {
        value = negative ? -0.0L : 0.0L;
        return true;
    }
    if (scale < -27 || scale > 27)
        return false;
    const long double magnitude = static_cast<long double>(m);
    value = scale >= 0 ? magnitude * Powers[scale] : magnitude / Powers[-scale];
    if (negative)
        value = -value;
    return true;
}

} // namespace

std::string RealToText(int P, int D, long double x)
{
    std::string text;
    AppendRealToText(text, P, D, x);
    return text;
}

void AppendRealToText(std::string& out, int P, int D, const long double& x, bool decimalComma)
{
    // Normal numbers straight from their bits, without a floating-point operation (those
    // wait on the stores of the value); the others through the arithmetic.
    const ExtendedBits bits(x);
    Digits18 exact;
    if (!bits.Normal() || !ExactDigits18(bits, exact)) {
        if (x == 0 || std::isnan(x) || std::isinf(x)) {
            out += x == 0 ? "0" : std::isnan(x) ? "NAN" : x < 0 ? "-INF" : "INF";
            return;
        }
        exact = DecimalDigits18(std::fabs(x));
    }
    AppendDigits(out, P, D, bits.negative, exact, decimalComma);
}

void AppendRealToText(std::string& out, int P, int D, double x, bool decimalComma)
{
    // The extended value equal to a normal real, from the real's bits.
    std::uint64_t real;
    std::memcpy(&real, &x, sizeof real);
    const int biased = int(real >> 52) & 0x7FF;
    Digits18 exact;
    if (biased == 0 || biased == 0x7FF
        || !ExactDigits18(ExtendedBits(((real & ((std::uint64_t(1) << 52) - 1)) | std::uint64_t(1) << 52) << 11,
                                       biased - 1023 + 16383, real >> 63),
                          exact)) {
        AppendRealToText(out, P, D, static_cast<long double>(x), decimalComma);
        return;
    }
    AppendDigits(out, P, D, real >> 63, exact, decimalComma);
}

namespace {

// The text of a finite x other than 0 from its 18 digits and its sign.
void AppendDigits(std::string& out, int P, int D, bool negative, const Digits18& exact, bool decimalComma)
{
    const int precision = std::clamp(P, 2, 18);
    int exponent = exact.exponent;
    // The first `precision` digits of the 18, halves away from zero (on the digit after the
    // last one kept), without their trailing zeros: `k` digits in `kept`.
    std::uint64_t kept = exact.q;
    if (precision < 18) {
        const std::uint64_t lead = DividedByPowerOf10(exact.q, 17 - precision);  // precision + 1 digits
        kept = lead / 10 + (lead % 10 >= 5 ? 1 : 0);
        if (kept == PowersOf10[precision]) {  // carried out of the leading digit
            kept = PowersOf10[precision - 1];
            ++exponent;
        }
    }
    int k = precision;
    while (k > 1 && kept % 10 == 0) {
        kept /= 10;
        --k;
    }
    char digits[18];
    int i = k;
    for (; i >= 2; i -= 2) {
        std::memcpy(digits + i - 2, DigitPairs + 2 * (kept % 100), 2);
        kept /= 100;
    }
    if (i == 1)
        digits[0] = static_cast<char>('0' + kept);

    // At most 1 + 18 + 1 + 1 + 1 + 5 characters in the scientific form, 1 + 18 + 2 + 3 in
    // the fixed forms: written straight into `out`, which is then cut to the length used.
    constexpr std::size_t Room = 32;
    const std::size_t start = out.size();
    out.resize(start + Room);
    char* const text = out.data() + start;
    char* at = text;
    if (negative)
        *at++ = '-';
    if (exponent > precision || exponent < -3) {
        *at++ = digits[0];
        if (k > 1) {
            *at++ = '.';
            at = std::copy(digits + 1, digits + k, at);
        }
        *at++ = 'E';
        const int shown = exponent - 1;
        if (shown < 0)
            *at++ = '-';
        const int width = (D >= 0 && D <= 4) ? D : 0;
        char exponentDigits[8];
        int count = 0;
        for (int value = shown < 0 ? -shown : shown; value > 0 || count == 0; value /= 10)
            exponentDigits[count++] = static_cast<char>('0' + value % 10);
        for (int pad = count; pad < width; ++pad)
            *at++ = '0';
        while (count > 0)
            *at++ = exponentDigits[--count];
    } else if (exponent <= 0) {
        *at++ = '0';
        *at++ = '.';
        at = std::fill_n(at, -exponent, '0');
        at = std::copy(digits, digits + k, at);
    } else {
        for (int i = 0; i < exponent; ++i)
            *at++ = i < k ? digits[i] : '0';
        if (k > exponent) {
            *at++ = '.';
            at = std::copy(digits + exponent, digits + k, at);
        }
    }
    if (decimalComma)
        std::replace(text, at, '.', ',');  // at most one point
    out.resize(start + std::size_t(at - text));
}

} // namespace

bool TextToReal(std::string_view text, long double& value)
{
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && text[i] == ' ')
        ++i;
    const std::size_t start = i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == n)
        return false;
    std::size_t mantissaDigits = 0;
    while (i < n && IsDigit(text[i])) {
        ++i;
        ++mantissaDigits;
    }
    if (i < n && text[i] == '.') {
        ++i;
        while (i < n && IsDigit(text[i])) {
            ++i;
            ++mantissaDigits;
        }
    }
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-'))
            ++i;
        std::size_t exponentDigits = 0;
        while (i < n && IsDigit(text[i])) {
            ++i;
            ++exponentDigits;
        }
        if (exponentDigits == 0)
            return false;
    }
    if (i != n)
        return false;

    if (mantissaDigits == 0) {  // "." or "e5": no digits at all, the value is zero
        value = negative ? -0.0L : 0.0L;
        return true;
    }
    if (FastTextToReal(text.substr(start), value))
        return true;

    // The text from its sign on is now valid input for strtold in the C locale.
    const std::size_t length = n - start;
    char small[128];
    std::vector<char> large;
    char* buffer = small;
    if (length >= sizeof small) {
        large.resize(length + 1);
        buffer = large.data();
    }
    std::copy(text.begin() + start, text.end(), buffer);
    buffer[length] = '\0';
    errno = 0;
    const long double result = strtold_l(buffer, nullptr, CLocale());
    if (std::isinf(result))
        RaiseFloatingPointOverflow();
    value = result;
    return true;
}

std::string MirrorDecimalComma(std::string text, bool decimalComma)
{
    if (decimalComma) {
        const auto point = text.find('.');
        if (point != std::string::npos)
            text[point] = ',';
    }
    return text;
}
