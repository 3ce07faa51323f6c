// The least-squares polynomial fit: normal equations from power sums of X, solved by
// Gauss-Jordan elimination with complete pivoting, all in extended precision.
#pragma once

// Fits y = Coeffs[0] + Coeffs[1]*x + ... + Coeffs[m-1]*x^(m-1), m = Program.TermCount
// (1 .. 1000), to the Program.PointCount (2 .. 1001) points DataX, DataY. Leaves
// Coeffs[0 .. m-1], FitY and Residual of every point and ResidualSumSq. A singular
// system shows "Система нормальных уравнений несовместима!" (caption "Error") and leaves
// all of them 0. An overflow or an invalid operation throws FloatingPointError before
// the results are written. Allocates nothing. A TermCount or PointCount outside those
// ranges throws CommandError and changes nothing.
void FitLeastSquares();
