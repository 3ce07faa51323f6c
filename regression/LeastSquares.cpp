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
//   each keeping the same rows from step to step (they stay in its cache);
// - two rows at a time share the loads of the pivot row.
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
// the hand-over costs more than it saves.
int PartsFor(long long cells)
{
    constexpr long long CellsPerThread = 6000;
    return int(std::clamp<long long>(cells / CellsPerThread, 1, WorkerPool::Instance().ThreadCount()));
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

// The rows of an elimination step go in blocks of a few rows. Each part has its own list
// of blocks, which it works through from the front; a part that has finished its own list
// takes blocks from the back of the others' lists. A block belongs in the next step to the
// part that did it in this one: every part keeps the rows that are in its cache, and a
// fast thread takes over the rows of a slow or interrupted one for good.
constexpr int RowsPerBlock = 4;
constexpr int MaxBlocks = (MatrixSize + RowsPerBlock - 1) / RowsPerBlock;

class BlockQueues {
public:
    // Every block in a list of its own part, the parts owning equal runs of blocks.
    void Share(int blocks, int parts)
    {
        current_ ^= 1;
        for (int part = 0; part < parts; ++part) {
            const int first = WorkerPool::Begin(blocks, part, parts);
            const int count = WorkerPool::Begin(blocks, part + 1, parts) - first;
            for (int b = 0; b < count; ++b)
                lists_[current_][part][b] = first + b;
            Open(part, count);
        }
        parts_ = parts;
    }

    // Each part's list holds what it did in the previous step, in the same order (the
    // parts must be the same as then).
    void Keep()
    {
        current_ ^= 1;
        for (int part = 0; part < parts_; ++part)
            Open(part, done_[part].count);
    }

    int Parts() const { return parts_; }

    // The next block for `part`, or -1 when none is left anywhere.
    int Next(int part)
    {
        int block = Take(part, part, true);
        for (int other = 1; block < 0 && other < parts_; ++other)
            block = Take(part, (part + other) % parts_, false);
        return block;
    }

private:
    static std::uint64_t Pack(int front, int back)
    {
        return std::uint64_t(std::uint32_t(front)) | std::uint64_t(std::uint32_t(back)) << 32;
    }

    void Open(int part, int count)
    {
        queues_[part].range.store(Pack(0, count), std::memory_order_relaxed);
        done_[part].count = 0;
    }

    // A block from the front (the owner) or the back (another part) of `from`'s list,
    // noted in `part`'s list for the next step.
    int Take(int part, int from, bool fromFront)
    {
        std::atomic<std::uint64_t>& range = queues_[from].range;
        std::uint64_t now = range.load(std::memory_order_relaxed);
        for (;;) {
            const int front = int(std::uint32_t(now));
            const int back = int(now >> 32);
            if (front >= back)
                return -1;
            const int at = fromFront ? front : back - 1;
            const std::uint64_t rest = fromFront ? Pack(front + 1, back) : Pack(front, back - 1);
            if (range.compare_exchange_weak(now, rest, std::memory_order_relaxed)) {
                const int block = lists_[current_][from][at];
                lists_[current_ ^ 1][part][done_[part].count++] = block;
                return block;
            }
        }
    }

    struct alignas(64) Queue {
        std::atomic<std::uint64_t> range{0};
    };
    struct alignas(64) Done {
        int count = 0;
    };
    Queue queues_[WorkerPool::MaxThreads];
    Done done_[WorkerPool::MaxThreads];
    int lists_[2][WorkerPool::MaxThreads][MaxBlocks];
    int current_ = 0;
    int parts_ = 0;
};

BlockQueues Queues;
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

// Rows of the normal equations, each filled by the part that owns it in the elimination.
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

// Elimination step k on every row but the pivot row k: the row's column exchange (rows k
// and pivotRow have theirs already), the subtraction of the pivot row, and the search for
// the next pivot in rows k + 1 .. m - 1.
struct EliminateRows {
    int m;
    int k;
    int pivotRow;
    int pivotColumn;

    void operator()(int part, int) const
    {
        for (int block; (block = Queues.Next(part)) >= 0;)
            Block(block);
    }

    void Block(int block) const
    {
        MatrixRow* M = Program.NormalMatrix;
        const long double* pivot = M[k];
        int rows[RowsPerBlock];
        int count = 0;
        for (int i = block * RowsPerBlock; i < std::min(m, (block + 1) * RowsPerBlock); ++i) {
            if (i == k)
                continue;
            if (pivotColumn != k && i != pivotRow)
                std::swap(M[i][k], M[i][pivotColumn]);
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
        Pivot best;
        for (int at = 0; at < count;) {
            const int i = rows[at];
            if (at + 1 < count && (rows[at + 1] > k) == (i > k)) {
                const int i2 = rows[at + 1];
                if (i > k)
                    SubtractTwoSearching(M[i], i, M[i2], i2, pivot, k, m, best);
                else
                    SubtractTwo(M[i], M[i2], pivot, k, m);
                at += 2;
            } else {
                if (i > k)
                    SubtractSearching(M[i], i, pivot, k, m, best);
                else
                    Subtract(M[i], M[i][k], pivot, k, m + 1);
                at += 1;
            }
        }
        BlockPivots[block] = best;
    }
};

// Gauss-Jordan elimination with complete pivoting. Returns false for a singular system.
bool Eliminate(int m)
{
    MatrixRow* M = Program.NormalMatrix;
    WorkerPool& pool = WorkerPool::Instance();
    const int blocks = (m + RowsPerBlock - 1) / RowsPerBlock;

    FillRows fill{m, blocks};
    pool.Run(std::min(PartsFor((long long)m * (m + 1)), blocks), fill);
    for (int c = 0; c < m; ++c)
        M[m][c] = c + 1;
    M[m][m] = PivotThreshold;
    StartProbes(m);

    // When threads wait for an interrupted one again and again (the machine is busy with
    // other work), fewer threads finish sooner; the limit comes back up when waits are
    // short. The number of threads never changes a result.
    int limit = pool.ThreadCount();
    WorkerPool::Times window;
    int windowSteps = 0;

    Pivot next = FirstPivot(m);
    for (int k = 0; k < m; ++k) {
        if (next.magnitude < M[m][m]) {
            CheckFloatingPoint();  // an overflow before this point ends the fit first
            return false;
        }
        const int pr = next.row;
        const int pc = next.column;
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
        long double* pivot = M[k];
        const long double p = pivot[k];
        for (int j = k; j <= m; ++j)
            pivot[j] = pivot[j] / p;
        OnProbes([&] {
            ProbeRows[k][0] = ProbeRows[k][0] / p;
            ProbeRows[k][1] = ProbeRows[k][1] / p;
        });

        EliminateRows step{m, k, pr, pc};
        const int parts = std::min({PartsFor((long long)(m - 1) * (m - k + 1)), blocks, limit});
        if (k == 0 || parts != Queues.Parts())
            Queues.Share(blocks, parts);
        else
            Queues.Keep();
        const WorkerPool::Times times = pool.Run(parts, step);
        if (parts > 1) {
            window.ownNs += times.ownNs;
            window.waitedNs += times.waitedNs;
            if (++windowSteps == 16) {
                if (window.waitedNs * 4 > window.ownNs && limit > 2)
                    --limit;
                else if (window.waitedNs * 20 < window.ownNs && limit < pool.ThreadCount())
                    ++limit;
                window = {};
                windowSteps = 0;
            }
        }
        next = Pivot{};
        for (int block = 0; block < blocks; ++block)
            if (BlockPivots[block].magnitude > next.magnitude)
                next = BlockPivots[block];
    }
    CheckFloatingPoint();
    return true;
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
    WorkerPool::Instance().Run(PartsFor((long long)n * m / 4), points);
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
