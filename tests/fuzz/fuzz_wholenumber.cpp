// The whole-number reader, in each of its syntaxes, against a reading of the same syntax
// in 128-bit arithmetic: the same texts read, to the same value.
#include "input/WholeNumber.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace {

int Digit(char c, int base)
{
    int value = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : 99;
    return value < base ? value : -1;
}

std::optional<int> Reference(std::string_view text, WholeNumberSyntax syntax)
{
    using Blanks = WholeNumberSyntax::Blanks;
    using Hex = WholeNumberSyntax::Hex;
    std::size_t i = 0;
    auto blank = [&](char c) {
        return (c == ' ' && syntax.blanks != Blanks::None) || (c == '\t' && syntax.blanks == Blanks::SpacesAndTabs);
    };
    while (i < text.size() && blank(text[i]))
        ++i;
    const bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    const std::string_view rest = text.substr(i);
    int base = 10;
    std::string_view digits = rest;
    const bool zeroX = rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X');
    if (syntax.hex == Hex::Prefixed && !rest.empty() && (rest[0] == '$' || rest[0] == 'x' || rest[0] == 'X')) {
        base = 16;
        digits = rest.substr(1);
    } else if (syntax.hex != Hex::None && zeroX) {
        base = 16;
        digits = rest.substr(2);
    }
    if (digits.empty())
        return std::nullopt;
    __int128 magnitude = 0;
    for (const char c : digits) {
        const int d = Digit(c, base);
        if (d < 0)
            return std::nullopt;
        magnitude = magnitude * base + d;
        if (magnitude > (__int128(1) << 80))
            magnitude = __int128(1) << 80;  // far beyond any 32-bit value, and stays so
    }
    if (base == 16 && syntax.hex == Hex::ProfileBits) {
        if (digits.size() > 8)
            return std::nullopt;
        const std::uint32_t pattern = static_cast<std::uint32_t>(magnitude);
        return static_cast<std::int32_t>(negative ? 0u - pattern : pattern);
    }
    const __int128 value = negative ? -magnitude : magnitude;
    if (value < INT_MIN || value > INT_MAX)
        return std::nullopt;
    return static_cast<int>(value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const WholeNumberSyntax syntax : {BoxNumberSyntax, DegreeSyntax, SpinnerTextSyntax, SettingsIntegerSyntax}) {
        const auto got = WholeNumberFromText(text, syntax);
        const auto want = Reference(text, syntax);
        if (got != want) {
            std::fprintf(stderr, "'%.*s' (blanks %d, hex %d): %s%d, want %s%d\n", int(size), text.data(),
                         int(syntax.blanks), int(syntax.hex), got ? "" : "none ", got.value_or(0), want ? "" : "none ",
                         want.value_or(0));
            std::abort();
        }
    }
    return 0;
}
