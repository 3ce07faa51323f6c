#include "base/Utf8Text.h"

#include <cwchar>

namespace {

void AppendUtf8(std::string& out, char32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

bool In(char32_t c, char32_t first, char32_t last)
{
    return c >= first && c <= last;
}

// Blocks in which capitals and small letters alternate: the capital at the even code
// point (first group) or at the odd one (second group).
bool EvenCapitalPair(char32_t c)
{
    return In(c, 0x100, 0x12F) || In(c, 0x132, 0x137) || In(c, 0x14A, 0x177)
        || In(c, 0x460, 0x481) || In(c, 0x48A, 0x4BF) || In(c, 0x4D0, 0x52F);
}

bool OddCapitalPair(char32_t c)
{
    return In(c, 0x139, 0x148) || In(c, 0x179, 0x17E) || In(c, 0x4C1, 0x4CE);
}

char32_t CapitalOf(char32_t c)
{
    if (In(c, 'a', 'z'))
        return c - 32;
    if (c < 0x80)
        return c;
    if (In(c, 0xE0, 0xFE) && c != 0xF7)
        return c - 32;
    if (c == 0xFF)
        return 0x178;
    if (c == 0x131)
        return 'I';
    if (c == 0x17F)
        return 'S';
    if (EvenCapitalPair(c))
        return c & ~char32_t(1);
    if (OddCapitalPair(c))
        return c % 2 == 0 ? c - 1 : c;
    if (In(c, 0x3B1, 0x3CB))
        return c == 0x3C2 ? 0x3A3 : c - 32;
    if (c == 0x3AC)
        return 0x386;
    if (In(c, 0x3AD, 0x3AF))
        return c - 37;
    if (c == 0x3CC)
        return 0x38C;
    if (In(c, 0x3CD, 0x3CE))
        return c - 63;
    if (In(c, 0x430, 0x44F))
        return c - 32;
    if (In(c, 0x450, 0x45F))
        return c - 80;
    if (c == 0x4CF)
        return 0x4C0;
    return c;
}

char32_t SmallLetterOf(char32_t c)
{
    if (In(c, 'A', 'Z'))
        return c + 32;
    if (c < 0x80)
        return c;
    if (In(c, 0xC0, 0xDE) && c != 0xD7)
        return c + 32;
    if (c == 0x178)
        return 0xFF;
    if (c == 0x130)
        return 'i';
    if (EvenCapitalPair(c))
        return c | 1;
    if (OddCapitalPair(c))
        return c % 2 == 1 ? c + 1 : c;
    if (In(c, 0x391, 0x3AB) && c != 0x3A2)
        return c + 32;
    if (c == 0x386)
        return 0x3AC;
    if (In(c, 0x388, 0x38A))
        return c + 37;
    if (c == 0x38C)
        return 0x3CC;
    if (In(c, 0x38E, 0x38F))
        return c + 63;
    if (In(c, 0x410, 0x42F))
        return c + 32;
    if (In(c, 0x400, 0x40F))
        return c + 80;
    if (c == 0x4C0)
        return 0x4CF;
    return c;
}

template <typename Map>
std::string MapLetters(const std::string& text, Map map)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t code;
        const std::size_t length = Utf8CharacterAt(text, i, code);
        if (length == 0) {
            out += text[i++];
            continue;
        }
        AppendUtf8(out, map(code));
        i += length;
    }
    return out;
}

// Wide text for the locale's collation; a byte that is not valid UTF-8 becomes a code in
// the low surrogate range, which no well-formed character uses.
std::wstring ToWide(const std::string& text)
{
    std::wstring out;
    for (std::size_t i = 0; i < text.size();) {
        char32_t code;
        const std::size_t length = Utf8CharacterAt(text, i, code);
        if (length == 0) {
            out += static_cast<wchar_t>(0xDC00 + static_cast<unsigned char>(text[i++]));
            continue;
        }
        out += static_cast<wchar_t>(code);
        i += length;
    }
    return out;
}

} // namespace

std::size_t Utf8CharacterAt(std::string_view text, std::size_t i, char32_t& code)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    std::size_t length;
    char32_t minimum;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, minimum = 0x80, code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, minimum = 0x800, code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, minimum = 0x10000, code = lead & 0x07;
    } else {
        return 0;
    }
    if (i + length > text.size())
        return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const unsigned char next = byte(i + k);
        if ((next & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (next & 0x3F);
    }
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

std::string ToCapitals(const std::string& text)
{
    return MapLetters(text, CapitalOf);
}

std::string ToSmallLetters(const std::string& text)
{
    return MapLetters(text, SmallLetterOf);
}

int CompareIgnoringCase(const std::string& a, const std::string& b)
{
    const int collated = std::wcscoll(ToWide(ToCapitals(a)).c_str(), ToWide(ToCapitals(b)).c_str());
    if (collated != 0)
        return collated;
    return a.compare(b);
}

std::size_t CharacterCount(const std::string& text)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++count) {
        char32_t code;
        const std::size_t length = Utf8CharacterAt(text, i, code);
        i += length == 0 ? 1 : length;
    }
    return count;
}

std::string FirstCharacters(const std::string& text, std::size_t count)
{
    std::size_t i = 0;
    for (std::size_t taken = 0; taken < count && i < text.size(); ++taken) {
        char32_t code;
        const std::size_t length = Utf8CharacterAt(text, i, code);
        i += length == 0 ? 1 : length;
    }
    return text.substr(0, i);
}
