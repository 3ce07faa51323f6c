// RealToText against the general format built on the C library's exact conversion: any
// 80-bit pattern (normal, subnormal, zero, infinite, NaN, and the encodings the x87 does
// not produce), any precision and exponent width.
#include "input/NumberText.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Step by step: 18 significant digits rounded to nearest even by printf, then P' digits
// with halves rounded up, trailing zeros dropped, and the form chosen by the exponent.
std::string Reference(int P, int D, long double x)
{
    const int precision = P < 2 ? 2 : P > 18 ? 18 : P;
    if (x == 0)
        return "0";
    if (std::isnan(x))
        return "NAN";
    if (std::isinf(x))
        return x < 0 ? "-INF" : "INF";
    char exact[64];
    std::snprintf(exact, sizeof exact, "%.17Le", std::fabs(x));
    std::string digits;
    digits += exact[0];
    digits.append(exact + 2, 17);
    int E = std::atoi(exact + 20) + 1;  // |x| = 0.d1 d2 ... x 10^E
    const bool up = digits[precision] >= '5';
    digits.resize(precision);
    if (up) {
        int i = precision - 1;
        while (i >= 0 && digits[i] == '9')
            digits[i--] = '0';
        if (i < 0) {
            digits = "1";
            ++E;
        } else {
            ++digits[i];
        }
    }
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    const int k = int(digits.size());
    std::string text = x < 0 ? "-" : "";
    if (E > precision || E < -3) {
        text += digits[0];
        if (k > 1)
            text += "." + digits.substr(1);
        text += 'E';
        const int exponent = E - 1;
        if (exponent < 0)
            text += '-';
        std::string number = std::to_string(std::abs(exponent));
        const int width = D >= 0 && D <= 4 ? D : 0;
        if (int(number.size()) < width)
            number.insert(0, std::size_t(width - int(number.size())), '0');
        text += number;
    } else if (E <= 0) {
        text += "0." + std::string(std::size_t(-E), '0') + digits;
    } else {
        text += digits.substr(0, std::size_t(std::min(k, E)));
        if (k < E)
            text += std::string(std::size_t(E - k), '0');
        if (k > E)
            text += "." + digits.substr(std::size_t(E));
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 12)
        return 0;
    long double x = 0;
    std::memcpy(&x, data, 10);
    const int P = static_cast<std::int8_t>(data[10]);
    const int D = static_cast<std::int8_t>(data[11]);
    const std::string got = RealToText(P, D, x);
    const std::string want = Reference(P, D, x);
    if (got != want) {
        std::fprintf(stderr, "RealToText(%d, %d, %.21Lg) = '%s', want '%s'\n", P, D, x, got.c_str(), want.c_str());
        std::abort();
    }
    return 0;
}
