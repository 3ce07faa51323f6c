// Windows-1251: the code page of the Windows program, Approxia's earlier version, which
// wrote its results files and settings files in it. Results files stay in it so that new
// records can go on old files; settings texts in it are still read. Converted with the C
// library's iconv.
#pragma once

#include <string>
#include <string_view>

// UTF-8 text in Windows-1251. Every character the code page lacks, and every byte that
// is not part of a UTF-8 character, becomes '?'. Throws CommandError when the system
// has no such conversion.
std::string ToWindows1251(std::string_view utf8);

// Windows-1251 text in UTF-8; the one byte the code page leaves undefined (0x98) becomes
// U+FFFD. Throws CommandError when the system has no such conversion.
std::string FromWindows1251(std::string_view bytes);

// The text as it is when it is valid UTF-8, otherwise read as Windows-1251: how a text
// that may come from an older file is shown.
std::string Utf8OrWindows1251(std::string_view bytes);

// A text that names files as the program shows it (titles, reports, message boxes, the
// file browser): each word between '/', blanks, tabs and line ends that is not valid
// UTF-8 is read as Windows-1251, in which the files of the Windows program are named;
// "Cannot open file /lab/\xC4\xE0.dat: ..." shows as "Cannot open file /lab/Да.dat: ...".
// Where the system has no such conversion, the bytes stay as they are.
std::string ShownText(std::string_view text);
