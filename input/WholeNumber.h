// Whole numbers read from text: the one reader, with the syntax each place asks for.
#pragma once

#include <optional>
#include <string_view>

// How a whole number may be written. Every syntax takes an optional sign ('+' or '-')
// and then the digits, with nothing after them; a value outside the signed 32-bit range,
// or a text without digits, does not read.
struct WholeNumberSyntax {
    enum class Blanks {
        None,            // the sign or the first digit comes first
        Spaces,          // any number of spaces before it
        SpacesAndTabs,   // any number of spaces and tabs before it
    };
    enum class Hex {
        None,            // decimal digits only
        Prefixed,        // or hexadecimal digits after '$', 'x' or '0x' (either case)
        ProfileBits,     // or one to eight hexadecimal digits after "0x" (either case),
                         // taken as the 32-bit pattern: "0xFFFFFFFF" is -1
    };
    Blanks blanks = Blanks::Spaces;
    Hex hex = Hex::Prefixed;
};

// The number boxes of the window (value-table count, marker size and curve width as the
// graph draws them, the spinners' shown value) and the number in a graph file's name.
inline constexpr WholeNumberSyntax BoxNumberSyntax{WholeNumberSyntax::Blanks::Spaces, WholeNumberSyntax::Hex::Prefixed};
// The polynomial degree: plain signed decimal.
inline constexpr WholeNumberSyntax DegreeSyntax{WholeNumberSyntax::Blanks::None, WholeNumberSyntax::Hex::None};
// The marker size and curve width when their boxes are left: blanks first, decimal.
inline constexpr WholeNumberSyntax SpinnerTextSyntax{WholeNumberSyntax::Blanks::SpacesAndTabs,
                                                     WholeNumberSyntax::Hex::None};
// Integers and booleans of the settings file (the value already without its blanks).
inline constexpr WholeNumberSyntax SettingsIntegerSyntax{WholeNumberSyntax::Blanks::None,
                                                         WholeNumberSyntax::Hex::ProfileBits};

std::optional<int> WholeNumberFromText(std::string_view text, WholeNumberSyntax syntax = BoxNumberSyntax);
