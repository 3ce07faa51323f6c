// The Chebyshev polynomials of t = s x + d written in powers of x, one degree from the two
// below it: T_(j+1) = 2 t T_j - T_(j-1). The verdict's bound and the stable solve both
// build them this way, each with its own number type and weighting of the entries.
#pragma once

#include <algorithm>

// previous, current and next hold the coefficients of T_(j-1), T_j and T_(j+1) in powers
// of x, entry k weighted as the caller chooses (w_k c_k): `raise(k)` is 2 s w_k / w_(k-1)
// and `twoShift` is 2 d. Entries j and j + 1 of `previous` and j + 1 of `current` must be
// 0; entries first .. last - 1 of `next` are written (NextChebyshevEntries; any part of the
// row alone, 0 <= first <= last <= j + 2), or all of them, 0 .. j + 1 (NextChebyshevRow).
template <typename Real, typename Raise>
void NextChebyshevEntries(const Real* previous, const Real* current, Real* next, int j, int first, int last, Raise raise,
                          const Real& twoShift)
{
    if (first == 0 && last > 0)
        next[0] = twoShift * current[0] - previous[0];
    for (int k = std::max(first, 1); k < std::min(last, j + 1); ++k)
        next[k] = raise(k) * current[k - 1] + twoShift * current[k] - previous[k];
    if (last == j + 2 && j + 1 >= first && j + 1 > 0)
        next[j + 1] = raise(j + 1) * current[j] - previous[j + 1];
}

template <typename Real, typename Raise>
void NextChebyshevRow(const Real* previous, const Real* current, Real* next, int j, Raise raise, const Real& twoShift)
{
    NextChebyshevEntries(previous, current, next, j, 0, j + 2, raise, twoShift);
}
