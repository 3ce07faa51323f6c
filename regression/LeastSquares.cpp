#include "regression/LeastSquares.h"

#include "base/CommandErrors.h"
#include "base/ProgramState.h"
#include "base/UserInterface.h"
#include "regression/WorkerPool.h"

#include <algorithm>
#include <atomic>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

// The normal equations are M[r][c] = sum of x^(r+c) and M[r][m] = sum of x^r * y, every
// sum taken in point order, followed by Gauss-Jordan elimination with complete pivoting
// (the pivot is the first largest magnitude met row by row; below 1E-37 the system is
// singular). Every cell receives exactly the operations of that plain procedure, in the
// same order, so the results agree with it to the last bit; only work that cannot change
// a value is saved:
// - cells with the same r + c receive the same terms, so each power sum is formed once;
// - the pivot search of step k + 1 runs along with the elimination pass of step k;
// - the rows of one elimination step are independent and are shared among threads,
//   each keeping the same rows from step to step (they stay in its cache); how they are
//   shared is the worker pool's business;
// - two rows at a time share the loads of the pivot row;
// - rows above the current group of steps take four steps in one pass.
// Two accuracy probes ride along as extra right-hand sides with flags of their own.

namespace {

constexpr long double PivotThreshold = 1E-37L;
constexpr int PowerCount = 2 * MatrixSize;

// Scratch of one fit, fixed in size: the sums of x^p and of x^r * y, the running power of
// every point, and the squared deviation of every point.
long double PowerSums[PowerCount];
long double RightSums[MatrixSize];
long double RunningPower[MaxPoints];
double SquaredDeviation[MaxPoints];

// The two probe values of every row side by side, so that the rows of one block keep
// theirs in cache lines of their own; and the probes as the last fit left them.
alignas(64) long double ProbeRows[MatrixSize][2];
AccuracyProbes Probes;
std::atomic<bool> ProbeOverflow{false};

// Work on the probes alone: the error flags it raises are cleared again, so that the fit
// goes on exactly as without the probes, and noted as a probe overflow.
template <typename Work>
inline void OnProbes(Work work)
{
    const int before = std::fetestexcept(FloatingPointErrorFlags);
    work();
    if (const int raised = std::fetestexcept(FloatingPointErrorFlags) & ~before) {
        std::feclearexcept(raised);
        ProbeOverflow.store(true, std::memory_order_relaxed);
    }
}

// +1 or -1 for row r of probe p: the top bit of a fixed mixing of r and p.
long double ProbeSign(int p, int r)
{
    std::uint64_t z = std::uint64_t(r) * 0x9E3779B97F4A7C15u + (p == 0 ? 0x2545F4914F6CDD1Du : 0xD1B54A32D192ED03u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return (z ^ (z >> 31)) >> 63 ? -1.0L : 1.0L;
}

long double ProbeFactor = 1;

// The probes' right-hand sides, from the diagonal of the normal equations as formed.
void StartProbes(int m)
{
    ProbeOverflow.store(false, std::memory_order_relaxed);
    Probes.terms = m;
    OnProbes([&] {
        for (int r = 0; r < m; ++r) {
            const long double scale = std::sqrt(PowerSums[2 * r]);
            Probes.scale[r] = scale;
            for (int p = 0; p < 2; ++p) {
                Probes.right[p][r] = ProbeSign(p, r) * ProbeFactor * scale;
                ProbeRows[r][p] = Probes.right[p][r];
            }
        }
    });
}

struct Pivot {
    long double magnitude = 0;
    int row = 0;
    int column = 0;
};

// How many threads a pass over `cells` matrix cells is worth: below a few thousand cells
// the hand-over costs more than it saves (and a small fit does not even ask the pool).
int PartsFor(long long cells)
{
    constexpr long long CellsPerThread = 6000;
    if (cells < 2 * CellsPerThread)
        return 1;
    return int(std::clamp<long long>(cells / CellsPerThread, 1, WorkerPool::Instance().ThreadCount()));
}

// job(part, parts) for every part, on the worker pool when parts > 1.
template <typename Job>
void RunParts(int parts, Job& job)
{
    if (parts <= 1)
        job(0, 1);
    else
        WorkerPool::Instance().Run(parts, job);
}

// Adds x^p over the points to PowerSums[p] for p = first .. first + Count - 1 and, with
// Right, x^p * y to RightSums[p], continuing every point's running power. The power after
// the last one wanted is formed only when `more`: no power beyond x^(2m-2) is ever formed,
// so none can overflow that the plain procedure would not form.
template <int Count, bool Right>
void AddPowers(int n, int first, bool more)
{
    long double sum[Count] = {};
    long double right[Count] = {};
    for (int i = 0; i < n; ++i) {
        const long double x = Program.DataX[i];
        const long double y = Program.DataY[i];
        long double power = RunningPower[i];
        for (int b = 0; b < Count; ++b) {
            sum[b] += power;
            if constexpr (Right)
                right[b] += power * y;
            if (b + 1 < Count)
                power *= x;
        }
        if (more)
            power *= x;
        RunningPower[i] = power;
    }
    for (int b = 0; b < Count; ++b) {
        PowerSums[first + b] = sum[b];
        if constexpr (Right)
            RightSums[first + b] = right[b];
    }
}

// Powers first .. first + count - 1 (count 1 .. 4) in one pass over the points.
template <bool Right>
void AddPowerRun(int n, int first, int count, bool more)
{
    switch (count) {
    case 1: AddPowers<1, Right>(n, first, more); break;
    case 2: AddPowers<2, Right>(n, first, more); break;
    case 3: AddPowers<3, Right>(n, first, more); break;
    default: AddPowers<4, Right>(n, first, more); break;
    }
}

void FormPowerSums(int m, int n)
{
    const int powers = 2 * m - 1;
    std::fill_n(RunningPower, n, 1.0L);
    int p = 0;
    while (p < m) {  // two powers a pass with their right-hand sums, four without
        const int count = std::min(2, m - p);
        AddPowerRun<true>(n, p, count, p + count < powers);
        p += count;
    }
    while (p < powers) {
        const int count = std::min(4, powers - p);
        AddPowerRun<false>(n, p, count, p + count < powers);
        p += count;
    }
}

// The first largest |M[r][c]| in row-by-row order of the initial system, where
// M[r][c] = PowerSums[r + c]: the smallest p of largest |PowerSums[p]|, in the first row
// that holds it.
Pivot FirstPivot(int m)
{
    Pivot best;
    int bestPower = 0;
    for (int p = 0; p <= 2 * m - 2; ++p)
        if (std::fabs(PowerSums[p]) > best.magnitude) {
            best.magnitude = std::fabs(PowerSums[p]);
            bestPower = p;
        }
    best.row = std::max(0, bestPower - (m - 1));
    best.column = bestPower - best.row;
    return best;
}

// The rows of an elimination step go in blocks of a few rows, which the worker pool
// shares among threads.
constexpr int RowsPerBlock = 4;
constexpr int MaxBlocks = (MatrixSize + RowsPerBlock - 1) / RowsPerBlock;
static_assert(MaxBlocks <= WorkerPool::MaxBlocks);

Pivot BlockPivots[MaxBlocks];  // the first largest candidate of each block

// Takes |value| as the best so far when it is strictly larger.
inline void Consider(long double value, int j, long double& best, int& column)
{
    const long double magnitude = std::fabs(value);
    if (magnitude > best) {
        best = magnitude;
        column = j;
    }
}

// row[j] <- row[j] - f * pivot[j] for j = from .. to - 1.
inline void Subtract(long double* row, long double f, const long double* pivot, int from, int to)
{
    for (int j = from; j < to; ++j)
        row[j] = row[j] - f * pivot[j];
}

// Two rows above the pivot row, sharing the loads of the pivot row.
inline void SubtractTwo(long double* a, long double* b, const long double* pivot, int k, int m)
{
    const long double fa = a[k], fb = b[k];
    for (int j = k; j <= m; ++j) {
        const long double p = pivot[j];
        a[j] = a[j] - fa * p;
        b[j] = b[j] - fb * p;
    }
}

// One row below the pivot row: its new values, and the first largest of its columns
// k + 1 .. m - 1 if it beats `best` (the search of the next step).
inline void SubtractSearching(long double* row, int i, const long double* pivot, int k, int m, Pivot& best)
{
    const long double f = row[k];
    Subtract(row, f, pivot, k, k + 1);
    long double rowBest = best.magnitude;
    int column = -1;
    for (int j = k + 1; j < m; ++j) {
        const long double value = row[j] - f * pivot[j];
        row[j] = value;
        Consider(value, j, rowBest, column);
    }
    Subtract(row, f, pivot, m, m + 1);
    if (column >= 0)
        best = {rowBest, i, column};
}

// Two rows a < b below the pivot row, sharing the loads of the pivot row. Row b's own
// first largest replaces the result of row a only when it is strictly larger, just as a
// scan of row a and then row b decides.
inline void SubtractTwoSearching(long double* a, int ia, long double* b, int ib, const long double* pivot, int k, int m,
                                 Pivot& best)
{
    const long double fa = a[k], fb = b[k];
    Subtract(a, fa, pivot, k, k + 1);
    Subtract(b, fb, pivot, k, k + 1);
    long double bestA = best.magnitude, bestB = 0;
    int columnA = -1, columnB = -1;
    for (int j = k + 1; j < m; ++j) {
        const long double p = pivot[j];
        const long double va = a[j] - fa * p;
        a[j] = va;
        const long double vb = b[j] - fb * p;
        b[j] = vb;
        Consider(va, j, bestA, columnA);
        Consider(vb, j, bestB, columnB);
    }
    Subtract(a, fa, pivot, m, m + 1);
    Subtract(b, fb, pivot, m, m + 1);
    if (columnA >= 0)
        best = {bestA, ia, columnA};
    if (columnB >= 0 && bestB > best.magnitude)
        best = {bestB, ib, columnB};
}

// Rows of the normal equations, filled in blocks as the elimination takes them.
struct FillRows {
    int m;
    int blocks;
    void operator()(int part, int parts) const
    {
        MatrixRow* M = Program.NormalMatrix;
        const int first = WorkerPool::Begin(blocks, part, parts) * RowsPerBlock;
        const int last = std::min(m, WorkerPool::Begin(blocks, part + 1, parts) * RowsPerBlock);
        for (int r = first; r < last; ++r) {
            std::copy_n(PowerSums + r, m, M[r]);
            M[r][m] = RightSums[r];
        }
    }
};

// The steps of the elimination, in their order within step k.

// 1. Pivot exchange: the pivot's column goes to column k in row k, in the pivot row and
// in the label row (every other row exchanges its two entries when it is eliminated),
// and the pivot row goes to row k, its probes with it.
void ExchangePivot(int m, int k, const Pivot& pivot)
{
    MatrixRow* M = Program.NormalMatrix;
    const int pr = pivot.row;
    const int pc = pivot.column;
    if (pc != k) {
        std::swap(M[k][k], M[k][pc]);
        if (pr != k)
            std::swap(M[pr][k], M[pr][pc]);
        std::swap(M[m][k], M[m][pc]);
    }
    if (pr != k) {
        std::swap_ranges(M[k], M[k] + m + 1, M[pr]);
        std::swap_ranges(ProbeRows[k], ProbeRows[k] + 2, ProbeRows[pr]);
    }
}

// 2. Normalising the pivot row: divided by the pivot, read once; M[k][k] becomes 1.
void NormalisePivotRow(int m, int k)
{
    long double* pivot = Program.NormalMatrix[k];
    const long double p = pivot[k];
    for (int j = k; j <= m; ++j)
        pivot[j] = pivot[j] / p;
    OnProbes([&] {
        ProbeRows[k][0] = ProbeRows[k][0] / p;
        ProbeRows[k][1] = ProbeRows[k][1] / p;
    });
}

// Rows above the first step of a group of GroupSteps steps are never searched, so they take
// the group's steps all at once, in one pass at the group's last step: each value is read
// and stored once for the group instead of once a step. They take exactly the operations
// of the single steps, in the same order, from copies of the group's pivot rows.
constexpr int GroupSteps = 4;

struct StepGroup {
    int first = 0;              // the group's first step
    int columns[GroupSteps];    // each step's pivot column
    // Each step's normalised pivot row in the column order of the latest step, columns
    // k .. m, and its two probes after them (at m + 1 and m + 2).
    long double rows[GroupSteps][MatrixSize + 2];
};
StepGroup Group;

// Notes the pivot row of step k, once normalised, and exchanges columns k and `column` in
// the copies of the group's earlier steps, as in every row.
void NoteGroupPivot(int m, int k, int column)
{
    if (k % GroupSteps == 0)
        Group.first = k;
    const int s = k - Group.first;
    Group.columns[s] = column;
    if (column != k)
        for (int t = 0; t < s; ++t)
            std::swap(Group.rows[t][k], Group.rows[t][column]);
    std::copy(Program.NormalMatrix[k] + k, Program.NormalMatrix[k] + m + 1, Group.rows[s] + k);
    Group.rows[s][m + 1] = ProbeRows[k][0];
    Group.rows[s][m + 2] = ProbeRows[k][1];
}

bool LastOfGroup(int m, int k)
{
    return k - Group.first == GroupSteps - 1 || k == m - 1;
}

// row[j] <- row[j] - f[0] * S0[j] - f[1] * S1[j] ... for j = from .. to - 1, one step after
// the other, each value kept in a register over the Count steps.
template <int Count>
void SubtractSteps(long double* row, const long double* f, int from, int to)
{
    const long double* S[Count];
    long double g[Count];
    for (int t = 0; t < Count; ++t) {
        S[t] = Group.rows[t];
        g[t] = f[t];
    }
    for (int j = from; j < to; ++j) {
        long double v = row[j];
        for (int t = 0; t < Count; ++t)
            v = v - g[t] * S[t][j];
        row[j] = v;
    }
}

// Steps first .. first + count - 1 of the group on a row above them: the column exchanges
// in order, then the subtractions; the multiplier of step t is the row's value in column
// t after the steps before t.
void CatchUp(long double* row, long double* probes, int count, int m)
{
    const int first = Group.first;
    for (int t = 0; t < count; ++t)
        if (Group.columns[t] != first + t)
            std::swap(row[first + t], row[Group.columns[t]]);
    long double f[GroupSteps];
    for (int s = 0; s < count; ++s) {
        const int j = first + s;
        long double v = row[j];
        for (int t = 0; t < s; ++t)
            v = v - f[t] * Group.rows[t][j];
        f[s] = v;
        row[j] = v - f[s] * Group.rows[s][j];
    }
    switch (count) {
    case 1: SubtractSteps<1>(row, f, first + 1, m + 1); break;
    case 2: SubtractSteps<2>(row, f, first + 2, m + 1); break;
    case 3: SubtractSteps<3>(row, f, first + 3, m + 1); break;
    default: SubtractSteps<4>(row, f, first + 4, m + 1); break;
    }
    OnProbes([&] {
        for (int p = 0; p < 2; ++p) {
            long double v = probes[p];
            for (int t = 0; t < count; ++t)
                v = v - f[t] * Group.rows[t][m + 1 + p];
            probes[p] = v;
        }
    });
}
static_assert(GroupSteps == 4, "CatchUp's cases");

// 3. Eliminating, one block of rows (every row but the pivot row k): the row's column
// exchange, the subtraction of the pivot row from the row and its probes, and the search
// of the next pivot in the rows below k; rows above the group take the group's steps at
// its last step. Returns the block's first largest candidate.
Pivot EliminateBlock(int m, int k, const Pivot& pivot, int block)
{
    MatrixRow* M = Program.NormalMatrix;
    int rows[RowsPerBlock];
    int count = 0;
    for (int i = block * RowsPerBlock; i < std::min(m, (block + 1) * RowsPerBlock); ++i) {
        if (i == k)
            continue;
        if (i < Group.first) {
            if (LastOfGroup(m, k))
                CatchUp(M[i], ProbeRows[i], k - Group.first + 1, m);
            continue;
        }
        if (pivot.column != k && i != pivot.row)
            std::swap(M[i][k], M[i][pivot.column]);
        rows[count++] = i;
    }
    OnProbes([&] {
        const long double* pivotProbes = ProbeRows[k];
        for (int at = 0; at < count; ++at) {
            const int i = rows[at];
            const long double f = M[i][k];
            ProbeRows[i][0] = ProbeRows[i][0] - f * pivotProbes[0];
            ProbeRows[i][1] = ProbeRows[i][1] - f * pivotProbes[1];
        }
    });
    const long double* pivotRow = M[k];
    Pivot best;
    for (int at = 0; at < count;) {
        const int i = rows[at];
        if (at + 1 < count && (rows[at + 1] > k) == (i > k)) {
            const int i2 = rows[at + 1];
            if (i > k)
                SubtractTwoSearching(M[i], i, M[i2], i2, pivotRow, k, m, best);
            else
                SubtractTwo(M[i], M[i2], pivotRow, k, m);
            at += 2;
        } else {
            if (i > k)
                SubtractSearching(M[i], i, pivotRow, k, m, best);
            else
                Subtract(M[i], M[i][k], pivotRow, k, m + 1);
            at += 1;
        }
    }
    return best;
}

// 4. The next pivot search: the first largest of the blocks' candidates, the blocks
// taken in row order.
Pivot NextPivot(int blocks)
{
    Pivot next;
    for (int block = 0; block < blocks; ++block)
        if (BlockPivots[block].magnitude > next.magnitude)
            next = BlockPivots[block];
    return next;
}

// Gauss-Jordan elimination with complete pivoting as a chain of steps for the worker
// pool: between two steps the next pivot is found, exchanged and normalised; the blocks
// of a step eliminate with it.
// A singular step in the middle of a group first lets the rows above the group take the
// group's earlier steps: the values no longer matter, but an overflow among them must end
// the fit as it would have before the singular step.
struct Elimination {
    int m;
    int blocks;
    int k = -1;  // the step that the blocks work on
    Pivot pivot;
    bool singular = false;

    bool Prepare(WorkerPool::Step& next)
    {
        if (singular)
            return false;  // the rows above the group have caught up
        const Pivot found = k < 0 ? FirstPivot(m) : NextPivot(blocks);
        if (++k == m)
            return false;
        if (found.magnitude < Program.NormalMatrix[m][m]) {
            singular = true;
            next = {(Group.first + RowsPerBlock - 1) / RowsPerBlock, PartsFor((long long)Group.first * (m - k + 1))};
            return k > Group.first && Group.first > 0;
        }
        pivot = found;
        ExchangePivot(m, k, pivot);
        NormalisePivotRow(m, k);
        NoteGroupPivot(m, k, pivot.column);
        next = {blocks, PartsFor((long long)(m - 1) * (m - k + 1))};
        return true;
    }

    void Block(int block)
    {
        if (singular) {
            MatrixRow* M = Program.NormalMatrix;
            for (int i = block * RowsPerBlock; i < std::min(Group.first, (block + 1) * RowsPerBlock); ++i)
                CatchUp(M[i], ProbeRows[i], k - Group.first, m);
            return;
        }
        BlockPivots[block] = EliminateBlock(m, k, pivot, block);
    }
};

// Returns false for a singular system.
bool Eliminate(int m)
{
    MatrixRow* M = Program.NormalMatrix;
    const int blocks = (m + RowsPerBlock - 1) / RowsPerBlock;

    FillRows fill{m, blocks};
    RunParts(std::min(PartsFor((long long)m * (m + 1)), blocks), fill);
    for (int c = 0; c < m; ++c)
        M[m][c] = c + 1;
    M[m][m] = PivotThreshold;
    StartProbes(m);

    Elimination elimination{m, blocks, -1, {}, false};
    WorkerPool::Instance().RunSteps(elimination);
    CheckFloatingPoint();  // an overflow before a singular step ends the fit first
    return !elimination.singular;
}

// Column j of the reduced system is the identity's column j, so the value of the unknown
// labelled in column j stands in row j. Unknowns are taken in order 1 .. m.
void TakeCoefficients(int m)
{
    MatrixRow* M = Program.NormalMatrix;
    static int columnOfUnknown[MatrixSize];
    for (int j = 0; j < m; ++j)
        columnOfUnknown[static_cast<int>(M[m][j]) - 1] = j;
    for (int v = 0; v < m; ++v)
        Program.Coeffs[v] = ToReal(M[columnOfUnknown[v]][m]);
    for (int v = 0; v < m; ++v)
        for (int p = 0; p < 2; ++p)
            Probes.solution[p][v] = ProbeRows[columnOfUnknown[v]][p];
    Probes.overflowed = ProbeOverflow.load(std::memory_order_relaxed);
}

// FitY of points a and b (a may equal b), side by side so that their chains of roundings
// overlap; FitY is rounded to a real after every term.
inline void FitTwoPoints(int m, int a, int b)
{
    const long double xa = Program.DataX[a], xb = Program.DataX[b];
    long double powerA = 1, powerB = 1;
    double fittedA = 0, fittedB = 0;
    for (int k = 0; k < m; ++k) {
        const long double c = Program.Coeffs[k];
        fittedA = static_cast<double>(powerA * c + fittedA);
        fittedB = static_cast<double>(powerB * c + fittedB);
        if (k + 1 < m) {
            powerA *= xa;
            powerB *= xb;
        }
    }
    Program.FitY[a] = fittedA;
    Program.FitY[b] = fittedB;
}

// FitY, Residual and the squared deviation of the points of one part.
struct FitPoints {
    int m;
    int n;
    void operator()(int part, int parts) const
    {
        const int first = WorkerPool::Begin(n, part, parts);
        const int last = WorkerPool::Begin(n, part + 1, parts);
        for (int i = first; i < last; i += 2)
            FitTwoPoints(m, i, std::min(i + 1, last - 1));
        for (int i = first; i < last; ++i) {
            const double residual = static_cast<double>(static_cast<long double>(Program.FitY[i]) - Program.DataY[i]);
            Program.Residual[i] = residual;
            SquaredDeviation[i] = static_cast<double>(static_cast<long double>(residual) * residual);
        }
    }
};

void TakeFittedValues(int m, int n)
{
    FitPoints points{m, n};
    RunParts(PartsFor((long long)n * m / 4), points);
    long double sumSq = 0;
    for (int i = 0; i < n; ++i)
        sumSq += SquaredDeviation[i];
    Program.ResidualSumSq = sumSq;
    CheckFloatingPoint();
}

} // namespace

const AccuracyProbes& LastAccuracyProbes()
{
    return Probes;
}

void SetProbeFactorForTests(long double factor)
{
    ProbeFactor = factor;
}

void FitLeastSquares()
{
    Probes.valid = false;
    const int m = Program.TermCount;
    const int n = Program.PointCount;
    if (m < 1 || m > MatrixSize - 1 || n < 1 || n > MaxPoints)
        throw CommandError("Cannot fit " + std::to_string(m) + " coefficients to " + std::to_string(n) + " points");

    Program.ResidualSumSq = 0;
    std::fill_n(Program.Coeffs.begin(), m, 0.0);
    std::fill_n(Program.FitY.begin(), n, 0.0);
    std::fill_n(Program.Residual.begin(), n, 0.0);

    FormPowerSums(m, n);
    CheckFloatingPoint();
    if (!Eliminate(m)) {
        Dialogs().ShowMessage("Система нормальных уравнений несовместима!", "Error");
        return;
    }
    TakeCoefficients(m);
    TakeFittedValues(m, n);
    Probes.valid = true;
}
