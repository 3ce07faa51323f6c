#include "input/WholeNumber.h"

#include <climits>
#include <cstdint>

namespace {

int DigitValue(char c, int base)
{
    int value = -1;
    if (c >= '0' && c <= '9')
        value = c - '0';
    else if (c >= 'a' && c <= 'f')
        value = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        value = c - 'A' + 10;
    return value < base ? value : -1;
}

bool ZeroXAt(std::string_view text, std::size_t i)
{
    return i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X');
}

} // namespace

std::optional<int> WholeNumberFromText(std::string_view text, WholeNumberSyntax syntax)
{
    using Blanks = WholeNumberSyntax::Blanks;
    using Hex = WholeNumberSyntax::Hex;
    std::size_t i = 0;
    while (i < text.size()
           && ((syntax.blanks != Blanks::None && text[i] == ' ') || (syntax.blanks == Blanks::SpacesAndTabs && text[i] == '\t')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    int base = 10;
    if (syntax.hex == Hex::Prefixed && i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        base = 16;
        ++i;
    } else if (syntax.hex != Hex::None && ZeroXAt(text, i)) {
        base = 16;
        i += 2;
    }
    if (i == text.size())
        return std::nullopt;

    if (base == 16 && syntax.hex == Hex::ProfileBits) {
        if (text.size() - i > 8)
            return std::nullopt;
        std::uint32_t pattern = 0;
        for (; i < text.size(); ++i) {
            const int digit = DigitValue(text[i], base);
            if (digit < 0)
                return std::nullopt;
            pattern = pattern * 16 + static_cast<std::uint32_t>(digit);
        }
        return static_cast<int>(static_cast<std::int32_t>(negative ? 0u - pattern : pattern));
    }

    long long magnitude = 0;
    for (; i < text.size(); ++i) {
        const int digit = DigitValue(text[i], base);
        if (digit < 0)
            return std::nullopt;
        magnitude = magnitude * base + digit;
        if (magnitude > static_cast<long long>(INT_MAX) + 1)
            return std::nullopt;
    }
    const long long value = negative ? -magnitude : magnitude;
    if (value > INT_MAX || value < INT_MIN)
        return std::nullopt;
    return static_cast<int>(value);
}
