// UTF-8 text as names and captions need it: capitals and small letters, the same on every
// system whatever locale it runs under (Latin with Latin-1 and Latin Extended-A, Greek and
// Cyrillic letters are converted; every other character and every byte that is not valid
// UTF-8 stays as it is), case-blind ordering, and counting characters rather than bytes.
#pragma once

#include <string>
#include <string_view>

// The one UTF-8 decoder: the length of the well-formed UTF-8 character that starts at
// text[i], with its code point in `code`; 0 when the bytes there are not one (a stray
// or missing continuation byte, an overlong form, a surrogate, a value above U+10FFFF).
std::size_t Utf8CharacterAt(std::string_view text, std::size_t i, char32_t& code);

std::string ToCapitals(const std::string& text);
std::string ToSmallLetters(const std::string& text);

// Orders two names alphabetically in the collation of the process's locale, ignoring
// case; names that differ only in case are ordered by their bytes, so the order is total.
// Returns < 0, 0 (same bytes) or > 0.
int CompareIgnoringCase(const std::string& a, const std::string& b);

// Number of characters (code points; a byte that is not valid UTF-8 counts as one).
std::size_t CharacterCount(const std::string& text);
// The first `count` characters of the text.
std::string FirstCharacters(const std::string& text, std::size_t count);
