/*
 * Converts long double values to decimal text and back. Writing prints 18 significant digits once,
 * rounds that digit string to the wanted precision, then lays it out in fixed or scientific form.
 * Reading checks the whole text by hand before strtold_l sees it. Both directions use a point as
 * the decimal mark; a separate last step swaps it for a comma in finished text.
 */
#include "input/Ariphm.h"

#include "app/CommandErrors.h"

#include <algorithm>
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

// Created on the first call and kept, so parsing expects a point whatever locale the process has
// set.
locale_t CLocale()
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return c;
}

} // namespace

std::string RealToText(int P, int D, long double x)
{
    const int precision = std::clamp(P, 2, 18);
    // Negative zero also compares equal to 0, so it loses its sign here.
    if (x == 0)
        return "0";
    if (std::isnan(x))
        return "NAN";
    if (std::isinf(x))
        return x < 0 ? "-INF" : "INF";

    // |x| rounded to 18 significant digits (to nearest, ties to even): d.ddd...e±XX.
    char printed[64];
    std::snprintf(printed, sizeof printed, "%.17Le", std::fabs(x));
    char digits[20];
    // With precision 18 the rounding test reads digits[18], which is never printed into; the '0'
    // put here makes it round nothing.
    std::fill(digits, digits + 20, '0');
    int count = 0;
    const char* p = printed;
    for (; *p && *p != 'e'; ++p)
        if (IsDigit(*p) && count < 18)
            digits[count++] = *p;
    // 1234.5 prints as 1.2345e+03, giving exponent 4: 0.12345 x 10^4.
    int exponent = (*p == 'e') ? std::atoi(p + 1) + 1 : 1;  // |x| = 0.d1d2... x 10^exponent

    // To `precision` digits, halves away from zero.
    if (digits[precision] >= '5') {
        int i = precision - 1;
        while (i >= 0 && digits[i] == '9')
            digits[i--] = '0';
        // Every kept digit was 9: at precision 6, 9.9999996 becomes digit 1 with exponent 2,
        // written "10".
        if (i < 0) {
            digits[0] = '1';
            std::fill(digits + 1, digits + precision, '0');
            ++exponent;
        } else {
            ++digits[i];
        }
    }
    int k = precision;
    while (k > 1 && digits[k - 1] == '0')
        --k;

    std::string text;
    if (x < 0)
        text += '-';
    // At precision 6, 1234567 has exponent 7 and becomes 1.23457E6 when D is 1; 0.0001234 has
    // exponent -3 and stays fixed.
    if (exponent > precision || exponent < -3) {
        text += digits[0];
        if (k > 1) {
            text += '.';
            text.append(digits + 1, digits + k);
        }
        text += 'E';
        const int shown = exponent - 1;
        if (shown < 0)
            text += '-';
        const int width = (D >= 0 && D <= 4) ? D : 0;
        std::string exponentDigits = std::to_string(shown < 0 ? -shown : shown);
        if (int(exponentDigits.size()) < width)
            text.append(width - exponentDigits.size(), '0');
        text += exponentDigits;
    } else if (exponent <= 0) {
        text += "0.";
        text.append(-exponent, '0');
        text.append(digits, digits + k);
    } else {
        // Zeros stripped from the digits return as place holders: 1200 has k = 2 and exponent 4.
        for (int i = 0; i < exponent; ++i)
            text += i < k ? digits[i] : '0';
        if (k > exponent) {
            text += '.';
            text.append(digits + exponent, digits + k);
        }
    }
    return text;
}

// Leading spaces are skipped, but a trailing space or any other leftover character gives false and
// leaves `value` untouched.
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

    // The text from its sign on is now valid input for strtold in the C locale.
    const std::size_t length = n - start;
    char small[128];
    std::vector<char> large;
    char* buffer = small;
    // 127 characters still fit beside the terminating zero that strtold_l needs.
    if (length >= sizeof small) {
        large.resize(length + 1);
        buffer = large.data();
    }
    std::copy(text.begin() + start, text.end(), buffer);
    buffer[length] = '\0';
    errno = 0;
    const long double result = strtold_l(buffer, nullptr, CLocale());
    // The syntax check admits no "inf", so infinity here means the number was too large.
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
