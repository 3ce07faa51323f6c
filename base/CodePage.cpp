#include "base/CodePage.h"

#include "base/CommandErrors.h"
#include "base/Utf8Text.h"

#include <algorithm>
#include <cerrno>
#include <iconv.h>

namespace {

class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from))
    {
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            throw CommandError("Windows-1251 conversion is not available on this system");
    }
    ~Converter() { iconv_close(cd_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    iconv_t get() const { return cd_; }

private:
    iconv_t cd_;
};

bool IsUtf8(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        char32_t code;
        const std::size_t length = Utf8CharacterAt(text, i, code);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

// `text` converted with iconv into at most `room` bytes. Where the conversion stops at
// what it cannot convert, `replacement` goes into the result and `skip(rest)` bytes of
// the rest are passed over. `room` counts the replacements too.
template <typename Skip>
std::string Convert(const char* to, const char* from, std::string_view text, std::size_t room,
                    std::string_view replacement, Skip skip)
{
    Converter converter(to, from);
    std::string out(room, '\0');
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char* outPos = out.data();
    std::size_t outLeft = out.size();
    while (inLeft > 0) {
        if (iconv(converter.get(), &in, &inLeft, &outPos, &outLeft) != static_cast<std::size_t>(-1))
            break;
        if (errno != EILSEQ && errno != EINVAL)
            throw CommandError("Windows-1251 conversion failed");
        outPos = std::copy(replacement.begin(), replacement.end(), outPos);
        outLeft -= replacement.size();
        const std::size_t skipped = skip(std::string_view(in, inLeft));
        in += skipped;
        inLeft -= skipped;
    }
    out.resize(static_cast<std::size_t>(outPos - out.data()));
    return out;
}

} // namespace

std::string ToWindows1251(std::string_view utf8)
{
    // Every character takes at least one byte in UTF-8 and exactly one in Windows-1251.
    // A character Windows-1251 lacks becomes one '?', and so does every byte that is not
    // part of a UTF-8 character.
    return Convert("WINDOWS-1251", "UTF-8", utf8, utf8.size(), "?", [](std::string_view rest) {
        char32_t code;
        return std::max<std::size_t>(1, Utf8CharacterAt(rest, 0, code));
    });
}

std::string FromWindows1251(std::string_view bytes)
{
    // Every character takes at most three bytes in UTF-8.
    return Convert("UTF-8", "WINDOWS-1251", bytes, bytes.size() * 3, "\xEF\xBF\xBD",
                   [](std::string_view) { return std::size_t(1); });
}

std::string Utf8OrWindows1251(std::string_view bytes)
{
    return IsUtf8(bytes) ? std::string(bytes) : FromWindows1251(bytes);
}

std::string ShownText(std::string_view text)
{
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find_first_of("/ \t\n\r", start), text.size());
        const std::string_view word = text.substr(start, end - start);
        if (IsUtf8(word)) {
            shown += word;
        } else {
            try {
                shown += FromWindows1251(word);
            } catch (const CommandError&) {
                shown += word;
            }
        }
        if (end < text.size())
            shown += text[end];
        start = end + 1;
    }
    return shown;
}
