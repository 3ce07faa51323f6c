// The least-squares polynomial fit: normal equations from power sums of X, solved by
// Gauss-Jordan elimination with complete pivoting, all in extended precision. The
// procedure is FitPlainly's (PlainLeastSquares.h); this is its fast form, which leaves the
// same bits.
#pragma once

#include "base/ProgramState.h"

enum class FitOutcome {
    Fitted,
    Singular,  // the system of normal equations is singular: every result is 0
};

// Fits y = Coeffs[0] + Coeffs[1]*x + ... + Coeffs[m-1]*x^(m-1), m = Program.TermCount
// (1 .. 1000), to the Program.PointCount (2 .. 1001) points DataX, DataY. Leaves
// Coeffs[0 .. m-1], FitY and Residual of every point and ResidualSumSq, or for a
// singular system all of them 0. It shows nothing: telling the user is the caller's
// business. An overflow or an invalid operation throws FloatingPointError before the
// results are written. Allocates nothing. A TermCount or PointCount outside those ranges
// throws CommandError and changes nothing.
FitOutcome FitLeastSquares();

// How far the elimination can be trusted, measured on the elimination itself: two probe
// right-hand sides w_p[r] = ±scale[r], with scale[r] = sqrt(M[r][r]) of the normal
// equations as formed and a fixed sign pattern for each probe, go through the same row
// exchanges, divisions and subtractions as the right-hand side of the fit. solution[p][k]
// is the computed entry of coefficient k of M^-1 w_p: its size against that of the
// coefficients shows how much the elimination magnifies the rounding of its input. Values
// that the probes alone carry beyond the extended range raise no floating-point error;
// they leave `overflowed` set instead. The probes never change a result of the fit.
struct AccuracyProbes {
    int terms = 0;           // m of the fit: entries 0 .. m-1 hold values
    bool valid = false;      // false before any fit, after a singular system or an error
    bool overflowed = false; // a probe left the extended range: no digit can be trusted
    long double scale[MatrixSize] = {};
    long double right[2][MatrixSize] = {};     // w_p[r]
    long double solution[2][MatrixSize] = {};  // x_p[k], in the order of Coeffs
};

// The probes of the last FitLeastSquares.
const AccuracyProbes& LastAccuracyProbes();

// The normal equations of the last FitLeastSquares as it formed them, before the
// elimination: M[r][c] = powerSums[r + c], the sum of x^(r+c) over the points, and
// right[r] the sum of x^r * y, for r, c < m (meaningful while its probes are valid).
struct NormalSums {
    const long double* powerSums;
    const long double* right;
};
NormalSums LastNormalSums();

// The form in which the last FitLeastSquares held the cells of its elimination: as real
// pairs (quicker), as extended values (normal equations beyond the range of a real, or a
// build without real-pair cells), or as extended values after a value met on the way did
// not fit a pair. The results are the same in every form.
enum class CellForm { RealPairs, Extended, ExtendedAfterPairs };
CellForm LastCellForm();

// Whether this build holds cells as real pairs where they fit: on x86-64 (whose x87 unit
// loads and stores reals faster than extended values), unless built with APPROXIA_PORTABLE.
bool RealPairCellsBuilt();

// The factor of the probes' right-hand sides: 1. Only the solver's test changes it, to
// drive the probes beyond the extended range.
class ProbeFactor {
public:
    static long double Value() { return value_; }

private:
    friend class TestLeastSquares;
    static inline long double value_ = 1;
};
