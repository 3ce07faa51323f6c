// Number text: the one way in which Approxia writes numbers as text and reads them back,
// whatever the user's regional settings say.
#pragma once

#include <string>
#include <string_view>

// The general format: at most P significant digits (P limited to 2 .. 18), '.' as the
// decimal separator, the scientific form "d.ddEx" with at least D exponent digits when
// the decimal exponent lies outside the fixed range. Never fails: "0", "INF", "-INF",
// "NAN" for the special values.
std::string RealToText(int P, int D, long double x);

// Appends RealToText(P, D, x) to `out`, mirrored when `decimalComma` (see below): for
// texts built of many numbers, without a string for each. (x by reference: an extended
// value passed by value is copied through the stack in pieces, which stalls.)
void AppendRealToText(std::string& out, int P, int D, const long double& x, bool decimalComma = false);
// The same for a real, read from its bits (no extended value in memory to wait for).
void AppendRealToText(std::string& out, int P, int D, double x, bool decimalComma = false);

// Reads the whole text as a number: leading spaces, an optional sign, digits, an
// optional '.' with digits, an optional exponent (e or E, optional sign, digits), and
// nothing else. Returns false for any other text; `value` is then unspecified. The value
// is the correctly rounded extended value of the decimal text. A magnitude beyond the
// extended range throws FloatingPointError ("Floating point overflow").
bool TextToReal(std::string_view text, long double& value);

// Decimal-comma mirroring of a text made by RealToText: when `decimalComma` is true the
// first '.' becomes ','.
std::string MirrorDecimalComma(std::string text, bool decimalComma);
