// Plain references for the fuzzers: the number syntax and the data line transcribed step
// by step from their descriptions, with the C library's correctly rounded conversion for
// the values. Written for clarity, not speed; they share no code with the program.
#pragma once

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace reference {

inline bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The result of reading a number text: it does not read, or its value, or a magnitude
// beyond the extended range.
struct Number {
    bool reads = false;
    bool overflow = false;
    long double value = 0;
};

// 1. leading spaces; 2. an optional sign, and the text must not end here; 3. digits;
// 4. optionally '.' and digits; 5. optionally e/E, an optional sign and at least one
// digit; 6. the end of the text. No digit before the exponent reads as 0.
inline Number TextToReal(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    const std::size_t start = i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    if (i == text.size())
        return {};
    bool mantissaDigits = false;
    while (i < text.size() && IsDigit(text[i])) {
        ++i;
        mantissaDigits = true;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && IsDigit(text[i])) {
            ++i;
            mantissaDigits = true;
        }
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        const std::size_t exponentStart = i;
        while (i < text.size() && IsDigit(text[i]))
            ++i;
        if (i == exponentStart)
            return {};
    }
    if (i != text.size())
        return {};
    Number number;
    number.reads = true;
    if (!mantissaDigits) {
        number.value = negative ? -0.0L : 0.0L;
        return number;
    }
    const std::string copy(text.substr(start));
    errno = 0;
    char* end = nullptr;
    number.value = std::strtold(copy.c_str(), &end);
    if (end != copy.c_str() + copy.size())
        std::abort();  // the syntax above is a subset of strtold's
    number.overflow = std::isinf(number.value);
    return number;
}

struct DataLine {
    bool overflow = false;  // a number of the line is beyond the extended range
    bool point = false;
    long double x = 0, y = 0;
};

inline bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The comma rule: the first ',' of the field becomes '.', and the file writes commas.
inline std::string CommaRule(std::string field, bool& decimalComma)
{
    const std::size_t comma = field.find(',');
    if (comma != std::string::npos) {
        field[comma] = '.';
        decimalComma = true;
    }
    return field;
}

// The ten steps of the line parser.
inline DataLine ParseDataLine(std::string s, bool& decimalComma)
{
    DataLine result;
    if (s.empty())                                                        // 1
        return result;
    const char first = s[0];                                              // 2
    if (!(IsDigit(first) || std::string_view(".,-eE; \t").find(first) != std::string_view::npos))
        return result;
    std::size_t blanks = 0;                                               // 3
    while (blanks < s.size() && IsBlank(s[blanks]))
        ++blanks;
    s.erase(0, blanks);
    if (s.empty())
        return result;
    while (!s.empty() && IsBlank(s.back()))
        s.pop_back();
    std::size_t fieldEnd = 0;                                             // 4
    while (fieldEnd < s.size() && !IsBlank(s[fieldEnd]) && s[fieldEnd] != ';')
        ++fieldEnd;
    const Number x = TextToReal(CommaRule(s.substr(0, fieldEnd), decimalComma));  // 5, 6
    if (x.overflow) {
        result.overflow = true;
        return result;
    }
    if (!x.reads)
        return result;
    std::size_t second = fieldEnd;                                        // 7
    while (second < s.size() && !(IsDigit(s[second]) || std::string_view(".-eE").find(s[second]) != std::string_view::npos))
        ++second;
    if (second == s.size())
        return result;
    const Number y = TextToReal(CommaRule(s.substr(second), decimalComma));  // 8, 9, 10
    if (y.overflow) {
        result.overflow = true;
        return result;
    }
    if (!y.reads)
        return result;
    result.point = true;
    result.x = x.value;
    result.y = y.value;
    return result;
}

// Same value, and for zeros the same sign.
inline bool Same(long double a, long double b)
{
    return a == b && std::signbit(a) == std::signbit(b);
}

} // namespace reference
