// The least-squares polynomial fit: normal equations from power sums of X, solved by
// Gauss-Jordan elimination with complete pivoting, all in extended precision. The
// procedure is FitPlainly's (PlainLeastSquares.h); this is its fast form, which leaves the
// same bits.
#pragma once

#include "base/Capacity.h"

#include <vector>

// The normal equations with their right-hand column and label row take MatrixSize x
// MatrixSize cells: at most MatrixSize - 1 unknowns.
constexpr int MatrixSize = MaxPoints;

enum class FitOutcome {
    Fitted,
    Singular,  // the system of normal equations is singular: every result is 0
};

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
    bool valid = false;      // false after a singular system
    bool overflowed = false; // a probe left the extended range: no digit can be trusted
    std::vector<long double> scale;
    std::vector<long double> right[2];     // w_p[r]
    std::vector<long double> solution[2];  // x_p[k], in the order of the coefficients
};

// The normal equations as the solver formed them, before the elimination:
// M[r][c] = powerSums[r + c], the sum of x^(r+c) over the points, and right[r] the sum of
// x^r * y, for r, c < m.
struct NormalSums {
    std::vector<long double> powerSums;  // 2m - 1 sums
    std::vector<long double> right;      // m sums
};

// The form in which the solver held the cells of its elimination: as real pairs
// (quicker), as extended values (normal equations beyond the range of a real, or a build
// without real-pair cells), or as extended values after a value met on the way did not
// fit a pair. The results are the same in every form.
enum class CellForm { RealPairs, Extended, ExtendedAfterPairs };

// What the solver found for m coefficients on n points.
struct LeastSquaresSolution {
    FitOutcome outcome = FitOutcome::Fitted;
    std::vector<double> coefficients;  // m: coefficients[k] of x^k
    std::vector<double> fitted;        // n: the fitted value at each point
    std::vector<double> residuals;     // n: fitted value - y at each point
    long double residualSumSq = 0;     // the sum of the squared residuals
    AccuracyProbes probes;             // valid only when fitted
    NormalSums sums;
    CellForm cellForm = CellForm::Extended;
    int Terms() const { return static_cast<int>(coefficients.size()); }
};

// Fits y = c[0] + c[1]*x + ... + c[m-1]*x^(m-1), m from 1 to MatrixSize - 1, to the n
// points (x[i], y[i]), n from 1 to MaxPoints, into `solution`: the coefficients, the
// fitted value and the residual of every point, their sum of squares, the probes, the
// normal sums and the cell form; for a singular system every result 0. The results start
// at 0 and are written as the fit goes, so that after an error `solution` holds what the
// fit had reached. It shows nothing: telling the user is the caller's business. An
// overflow or an invalid operation throws FloatingPointError (the results still 0 where
// it ends before the coefficients). Allocates nothing once `solution` has held a fit of as
// many coefficients and points. Sizes outside those ranges throw CommandError: `solution`
// keeps its results, but its probes are no longer valid.
FitOutcome FitLeastSquares(const double* x, const double* y, int n, int m, LeastSquaresSolution& solution);

// The same, into a new value.
inline LeastSquaresSolution FitLeastSquares(const double* x, const double* y, int n, int m)
{
    LeastSquaresSolution solution;
    FitLeastSquares(x, y, n, m, solution);
    return solution;
}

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
