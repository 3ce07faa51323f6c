// The least-squares fit as plainly as it can be written, one step after the other: the
// definition of what FitLeastSquares computes. FitLeastSquares saves work and time in many
// ways (and shares its work among threads), but every value it leaves is this procedure's
// to the last bit; its tests check that against FitPlainly.
#pragma once

#include "regression/LeastSquares.h"

#include <vector>

// Below this largest remaining magnitude a step of the elimination finds the normal
// equations singular; a magnitude of exactly this passes. An extended constant.
inline constexpr long double PivotThreshold = 1E-37L;

// Fits m coefficients (1 .. MatrixSize - 1) to the n points (1 .. MaxPoints) x, y:
// 1. every result starts at 0;
// 2. normal equations M[r][c] = sum of x^(r+c), M[r][m] = sum of x^r * y over the points
//    in order, with x^k formed as x^(k-1) * x and rounded to extended every time, and
//    never a power beyond x^(2m-2); each power sum is formed once, for every cell it goes to;
// 3. the label row M[m][c] = c + 1 and the threshold M[m][m] = PivotThreshold;
// 4. Gauss-Jordan elimination with complete pivoting: at step k the first largest |M[i][j]|
//    (i, j = k .. m-1, row by row) is the pivot; below M[m][m] the system is singular and
//    every result stays 0; else its column goes to column k in every row 0 .. m, its row to
//    row k in every column 0 .. m, row k is divided by the pivot (read once), and every
//    other row i loses M[i][k] (read once) times row k in columns k .. m;
// 5. the coefficient of the unknown labelled v + 1 in column j is the right-hand side of
//    the row that holds 1 in column j, rounded to a real;
// 6. fitted values summed in increasing powers, rounded to a real after every term; the
//    residual and its square rounded to reals; their sum in extended (TakeFittedValues).
// All arithmetic is extended, each operation rounded. An overflow, a division by zero or
// an invalid operation throws FloatingPointError (where FitLeastSquares does: after the
// power sums, after the elimination or at a singular step, for a coefficient beyond the
// reals, after the fitted values); sizes outside those ranges throw CommandError.
// The value holds the outcome, the coefficients, the fitted values, the residuals and
// their sum of squares; the probes and the power sums are the fast form's and stay empty.
LeastSquaresSolution FitPlainly(const double* x, const double* y, int n, int m);
