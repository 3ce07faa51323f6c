// An extended value held as a pair of reals: its rounding to a real and the rounding's
// error (the rounding less the value), which has at most the eleven bits that the rounding
// dropped and so is computed exactly. Their difference gives the value back exactly, a
// zero's sign too (a sum would turn -0 into +0). The x87 unit loads or stores a real
// several times faster than an extended value, so passes that load and store extended
// values over and over keep them as pairs, and go back to extended values when one does
// not fit: a value beyond the range of a real overflows when stored, a rounding error too
// small to be a real underflows, and a value that was not finite came with an invalid
// operation or an overflow. A pair store raises no other flag than those and the inexact
// one.
#pragma once

#include <cfenv>

inline constexpr int RealPairLossFlags = FE_OVERFLOW | FE_INVALID | FE_DIVBYZERO | FE_UNDERFLOW;

inline long double FromRealPair(double high, double low)
{
    return static_cast<long double>(high) - low;
}

inline void ToRealPair(long double value, double& high, double& low)
{
#if defined(__x86_64__) || defined(__i386__)
    // Through the stack the compiler's code would store and reload both halves.
    __asm__("fstl %0\n\tfsubrl %0\n\tfstpl %1" : "=m"(high), "=m"(low) : "t"(value) : "st");
#else
    high = static_cast<double>(value);
    low = static_cast<double>(high - value);
#endif
}
