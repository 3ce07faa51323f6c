// The Chebyshev polynomials of t = s x + d written in powers of x, one degree from the two
// below it: T_(j+1) = 2 t T_j - T_(j-1). The verdict's bound and the stable solve both
// build them this way, each with its own number type and weighting of the entries.
#pragma once

// previous, current and next hold the coefficients of T_(j-1), T_j and T_(j+1) in powers
// of x, entry k weighted as the caller chooses (w_k c_k): `raise(k)` is 2 s w_k / w_(k-1)
// and `twoShift` is 2 d. Entries j and j + 1 of `previous` and j + 1 of `current` must be
// 0; entries 0 .. j + 1 of `next` are written.
template <typename Real, typename Raise>
void NextChebyshevRow(const Real* previous, const Real* current, Real* next, int j, Raise raise, const Real& twoShift)
{
    next[0] = twoShift * current[0] - previous[0];
    for (int k = 1; k <= j; ++k)
        next[k] = raise(k) * current[k - 1] + twoShift * current[k] - previous[k];
    next[j + 1] = raise(j + 1) * current[j] - previous[j + 1];
}
