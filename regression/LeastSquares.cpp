#include "regression/LeastSquares.h"

#include "base/CommandErrors.h"
#include "regression/LargePages.h"
#include "regression/PlainLeastSquares.h"
#include "regression/RealPair.h"
#include "regression/WorkerPool.h"

#include <algorithm>
#include <atomic>
#include <cfenv>
#include <cmath>
#include <cfloat>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

// The procedure is FitPlainly's (PlainLeastSquares.cpp): normal equations of power sums
// taken in point order, each formed once, then Gauss-Jordan elimination with complete
// pivoting (the pivot is the first largest magnitude met row by row; below
// PivotThreshold the system is singular). Every cell receives exactly the operations of
// that plain procedure, in the same order, so the results agree with it to the last bit;
// only work that cannot change a value is saved:
// - the power sums do not depend on each other: a large fit shares them among threads
//   in runs of powers, every run starting from the same products as one thread forms;
// - the pivot search of step k + 1 runs along with the elimination pass of step k;
// - the rows of one elimination step are independent and are shared among threads,
//   each keeping the same rows from step to step (they stay in its cache); how they are
//   shared is the worker pool's business;
// - two rows at a time share the loads of the pivot row;
// - rows above the current group of steps take four steps in one pass;
// - the cells are held as real pairs, which load and store faster than extended values,
//   while every value fits one exactly; else the elimination runs on extended cells.
// Two accuracy probes ride along as extra right-hand sides with flags of their own.

// The paths written for the x87 unit of x86-64: its status word read directly, the cells
// held as real pairs, the full passes of the power sums and of the fitted values in its
// registers. A build with APPROXIA_PORTABLE takes the plain C++ paths everywhere (and the
// worker pool runs everything on the calling thread), with the same results.
#if defined(__x86_64__) && !defined(APPROXIA_PORTABLE)
#define APPROXIA_X87_PATHS 1
#else
#define APPROXIA_X87_PATHS 0
#endif

namespace {

// A cell of the normal equations: the extended value itself or, where the solver finds it
// quicker, the same value held exactly as two reals: its rounding to a real and that
// rounding's error.
struct RealPairCell {
    double high;
    double low;
};
union MatrixCell {
    long double extended;
    RealPairCell pair;
};
static_assert(sizeof(MatrixCell) == 16);
using MatrixRow = MatrixCell[MatrixSize];

// The normal equations with their right-hand column and label row. The storage (1001 x
// 1001 cells, about 16 MB) is static, reserved for the life of the process; its pages come
// from the system, zeroed, when a fit first uses them, so a small fit costs a few pages.
alignas(64) MatrixRow NormalMatrix[MatrixSize];

// The fit being made: its points, and where its results go.
struct FitInOut {
    const double* x = nullptr;
    const double* y = nullptr;
    double* coefficients = nullptr;
    double* fitted = nullptr;
    double* residuals = nullptr;
};
FitInOut Current;

constexpr int PowerCount = 2 * MatrixSize;

// Scratch of one fit, fixed in size: the sums of x^p and of x^r * y, the running power of
// every point for each part of the power sums, and the squared deviation of every point.
constexpr int MaxPowerParts = 16;
long double PowerSums[PowerCount];
long double RightSums[MatrixSize];
long double RunningPowers[MaxPowerParts][MaxPoints];
double SquaredDeviation[MaxPoints];

// The probes of the fit being made, and whether a probe has left the range.
struct ProbeScratch {
    int terms = 0;
    bool valid = false;
    bool overflowed = false;
    long double scale[MatrixSize];
    long double right[2][MatrixSize];
    long double solution[2][MatrixSize];
};
ProbeScratch Probes;
std::atomic<bool> ProbeOverflow{false};

#if APPROXIA_X87_PATHS
// The exception flags of the x87 unit, which sit at the bits of FE_*.
inline int X87Flags()
{
    static_assert(FE_INVALID == 0x01 && FE_DIVBYZERO == 0x04 && FE_OVERFLOW == 0x08 && FE_UNDERFLOW == 0x10);
    unsigned short status;
    __asm__ volatile("fnstsw %0" : "=am"(status) : : "memory");
    return status & 0x3F;
}
#endif

// The error flags that long double work can raise, as set now. On x86 that work runs on
// the x87 unit alone: one instruction instead of a library call that also reads the SSE
// flags, twice a block of every step.
inline int X87ErrorFlags()
{
#if APPROXIA_X87_PATHS
    return X87Flags() & FloatingPointErrorFlags;
#else
    return std::fetestexcept(FloatingPointErrorFlags);
#endif
}

// Work on the probes alone: the error flags it raises are cleared again, so that the fit
// goes on exactly as without the probes. Returns whether it raised any (a probe overflow).
template <typename Work>
inline bool OnProbes(Work work)
{
    const int before = X87ErrorFlags();
    work();
    if (const int raised = X87ErrorFlags() & ~before) {
        std::feclearexcept(raised);
        return true;
    }
    return false;
}

void NoteProbeOverflow(bool overflow)
{
    if (overflow)
        ProbeOverflow.store(true, std::memory_order_relaxed);
}

// The two forms of the cells of the system (see MatrixCell): every routine of the
// elimination reads and writes cells through one of them.
struct ExtendedCells {
    static long double Load(const MatrixCell& cell) { return cell.extended; }
    static void Store(MatrixCell& cell, long double value) { cell.extended = value; }
};

#if APPROXIA_X87_PATHS
// A value as a real pair (regression/RealPair.h): the elimination runs on pairs, and goes
// back to extended cells when a value does not fit.
struct PairCells {
    static long double Load(const MatrixCell& cell) { return FromRealPair(cell.pair.high, cell.pair.low); }
    static void Store(MatrixCell& cell, long double value) { ToRealPair(value, cell.pair.high, cell.pair.low); }
};

// Set by whichever thread meets a value that does not fit its pair, in an attempt on pairs.
std::atomic<bool> PairsLost{false};

// Work on pair cells on the thread that runs it: a loss among them is noted in PairsLost.
// An underflow left over from other work is cleared first; other flags raised before
// stay as they were.
template <typename Work>
inline void OnPairs(Work work)
{
    int before = X87Flags();
    if (before & FE_UNDERFLOW) {
        std::feclearexcept(FE_UNDERFLOW);
        before &= ~FE_UNDERFLOW;
    }
    work();
    if (X87Flags() & ~before & RealPairLossFlags)
        PairsLost.store(true, std::memory_order_relaxed);
}
#endif

template <typename Form, typename Work>
inline void OnCells(Work work)
{
#if APPROXIA_X87_PATHS
    if constexpr (std::is_same_v<Form, PairCells>) {
        OnPairs(work);
        return;
    }
#endif
    work();
}

// The rows of an elimination step go in blocks of a few rows, which the worker pool
// shares among threads.
constexpr int RowsPerBlock = 4;
constexpr int MaxBlocks = (MatrixSize + RowsPerBlock - 1) / RowsPerBlock;
static_assert(MaxBlocks <= WorkerPool::MaxBlocks);

// Where the rows of the system are: RowAt[r] is the row of NormalMatrix (with two probe
// values beside it, on a line of their own: the threads of neighbouring rows write them at
// once) that holds row r of the system (0 .. m, the labels in row m), so that a row
// exchange between two steps exchanges two entries. Written between steps only.
std::uint16_t RowAt[MatrixSize];
struct alignas(64) ProbeValues {
    long double value[2];
};
ProbeValues RowProbeValues[MatrixSize];

const bool StorageAssigned = [] {
    for (int r = 0; r < MatrixSize; ++r)
        RowAt[r] = std::uint16_t(r);
    return true;
}();

void UseLargePages()
{
    static const bool asked = [] {
        AdviseLargePages(NormalMatrix, NormalMatrix + MatrixSize);
        return true;
    }();
    (void)asked;
}

inline MatrixCell* RowCells(int row)
{
    return NormalMatrix[RowAt[row]];
}

inline long double* RowProbes(int row)
{
    return RowProbeValues[RowAt[row]].value;
}

// +1 or -1 for row r of probe p: the top bit of a fixed mixing of r and p.
long double ProbeSign(int p, int r)
{
    std::uint64_t z = std::uint64_t(r) * 0x9E3779B97F4A7C15u + (p == 0 ? 0x2545F4914F6CDD1Du : 0xD1B54A32D192ED03u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return (z ^ (z >> 31)) >> 63 ? -1.0L : 1.0L;
}

// The probes' right-hand sides, from the diagonal of the normal equations as formed.
void StartProbes(int m)
{
    ProbeOverflow.store(false, std::memory_order_relaxed);
    Probes.terms = m;
    NoteProbeOverflow(OnProbes([&] {
        for (int r = 0; r < m; ++r) {
            const long double scale = std::sqrt(PowerSums[2 * r]);
            Probes.scale[r] = scale;
            long double* probes = RowProbes(r);
            for (int p = 0; p < 2; ++p) {
                Probes.right[p][r] = ProbeSign(p, r) * ProbeFactor::Value() * scale;
                probes[p] = Probes.right[p][r];
            }
        }
    }));
}

struct Pivot {
    long double magnitude = 0;
    int row = 0;
    int column = 0;
};

// How many threads a pass over `cells` matrix cells is worth. A step of the elimination
// hands over to threads that are still spinning from the step before, but every step
// costs its threads a few microseconds besides (the next step's start, its last block,
// the pivot row that each of them reads): a thread's share must be a few thousand cells,
// and below four shares the step is quicker on one thread (bench/bench_threads.cpp:
// from 400 cells a thread, degree 40 to 64 took 1.1 to 1.3 times one thread's time). A
// pass on its own (the rows filled, the fitted values) may have to wake sleeping threads,
// tens of microseconds: it wants thousands. A small fit does not even ask the pool: an
// elimination whose steps are below StepCellsAlone keeps to its thread, which spares the
// first step the waking.
constexpr long long CellsPerStepThread = 2000;
constexpr long long StepCellsAlone = 4 * CellsPerStepThread;
constexpr long long CellsPerPassThread = 6000;

// A pass of one step takes no more parts than there are free processors now: the power
// sums split into more runs than threads cost more than on one thread (every run starts
// from powers formed for it). The steps of an elimination ask for all the threads: the
// pool looks at the free processors again while the elimination runs.
int PartsFor(long long cells, long long perThread, long long alone, bool freeOnly = true)
{
    if (cells < alone)
        return 1;
    WorkerPool& pool = WorkerPool::Instance();
    return int(std::clamp<long long>(cells / perThread, 1, freeOnly ? pool.FreeThreadCount() : pool.ThreadCount()));
}

int PartsFor(long long cells, long long perThread)
{
    return PartsFor(cells, perThread, 2 * perThread);
}

int StepParts(long long cells)
{
    return PartsFor(cells, CellsPerStepThread, StepCellsAlone, false);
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
void AddPowers(long double* running, int n, int first, bool more)
{
    long double sum[Count] = {};
    long double right[Count] = {};
    for (int i = 0; i < n; ++i) {
        const long double x = Current.x[i];
        const long double y = Current.y[i];
        long double power = running[i];
        for (int b = 0; b < Count; ++b) {
            sum[b] += power;
            if constexpr (Right)
                right[b] += power * y;
            if (b + 1 < Count)
                power *= x;
        }
        if (more)
            power *= x;
        running[i] = power;
    }
    for (int b = 0; b < Count; ++b) {
        PowerSums[first + b] = sum[b];
        if constexpr (Right)
            RightSums[first + b] = right[b];
    }
}

// Powers first .. first + count - 1 (count 1 .. 4) in one pass over the points.
template <bool Right>
void AddPowerRun(long double* running, int n, int first, int count, bool more)
{
    switch (count) {
    case 1: AddPowers<1, Right>(running, n, first, more); break;
    case 2: AddPowers<2, Right>(running, n, first, more); break;
    case 3: AddPowers<3, Right>(running, n, first, more); break;
    default: AddPowers<4, Right>(running, n, first, more); break;
    }
}

// The full passes of FormPowerSums written out for the x87 unit, with the same operations
// in the same order as AddPowers: the compiler keeps at most four sums in its eight
// registers and spills the rest, while here every sum stays in a register over the whole
// pass (x and y are used from memory: a real widens to a long double exactly). Without
// the right-hand sums a pass takes six powers, with them three.
constexpr int PlainPowersPerPass = 6;
constexpr int RightPowersPerPass = 3;

#if APPROXIA_X87_PATHS
#define APPROXIA_X87_CLOBBERS "memory", "cc", "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)"

void AddSixPowers(long double* running, int n, int first, bool more)
{
    const double* x = Current.x;
    long double* power = running;
    long double* out = PowerSums + first;
    long count = n;
#define APPROXIA_SIX_POWERS(LAST)                                                        \
    __asm__ volatile("fldz\n\tfldz\n\tfldz\n\tfldz\n\tfldz\n\tfldz\n\t"                  \
                     "1:\n\t"                                                            \
                     "fldt (%[power])\n\t"                                               \
                     "fadd %%st, %%st(1)\n\tfmull (%[x])\n\t"                            \
                     "fadd %%st, %%st(2)\n\tfmull (%[x])\n\t"                            \
                     "fadd %%st, %%st(3)\n\tfmull (%[x])\n\t"                            \
                     "fadd %%st, %%st(4)\n\tfmull (%[x])\n\t"                            \
                     "fadd %%st, %%st(5)\n\tfmull (%[x])\n\t"                            \
                     "fadd %%st, %%st(6)\n\t" LAST                                        \
                     "fstpt (%[power])\n\t"                                              \
                     "add $8, %[x]\n\tadd $16, %[power]\n\tdec %[count]\n\tjnz 1b\n\t"    \
                     "fstpt (%[out])\n\tfstpt 16(%[out])\n\tfstpt 32(%[out])\n\t"          \
                     "fstpt 48(%[out])\n\tfstpt 64(%[out])\n\tfstpt 80(%[out])\n\t"        \
                     : [x] "+r"(x), [power] "+r"(power), [count] "+r"(count)           \
                     : [out] "r"(out)                                                  \
                     : APPROXIA_X87_CLOBBERS)
    if (more)
        APPROXIA_SIX_POWERS("fmull (%[x])\n\t");
    else
        APPROXIA_SIX_POWERS("");
#undef APPROXIA_SIX_POWERS
}

void AddThreePowersWithRight(long double* running, int n, int first, bool more)
{
    const double* x = Current.x;
    const double* y = Current.y;
    long double* power = running;
    long double* out = PowerSums + first;
    long double* right = RightSums + first;
    long count = n;
    // The running power at st(0), the sums at st(1) .. st(3), the right-hand sums at
    // st(4) .. st(6); the product with y at st(0) for a moment.
#define APPROXIA_THREE_POWERS(LAST)                                                      \
    __asm__ volatile("fldz\n\tfldz\n\tfldz\n\tfldz\n\tfldz\n\tfldz\n\t"                  \
                     "1:\n\t"                                                            \
                     "fldt (%[power])\n\t"                                               \
                     "fadd %%st, %%st(1)\n\tfld %%st(0)\n\tfmull (%[y])\n\t"              \
                     "faddp %%st, %%st(5)\n\tfmull (%[x])\n\t"                          \
                     "fadd %%st, %%st(2)\n\tfld %%st(0)\n\tfmull (%[y])\n\t"              \
                     "faddp %%st, %%st(6)\n\tfmull (%[x])\n\t"                          \
                     "fadd %%st, %%st(3)\n\tfld %%st(0)\n\tfmull (%[y])\n\t"              \
                     "faddp %%st, %%st(7)\n\t" LAST                                       \
                     "fstpt (%[power])\n\t"                                              \
                     "add $8, %[x]\n\tadd $8, %[y]\n\tadd $16, %[power]\n\t"               \
                     "dec %[count]\n\tjnz 1b\n\t"                                        \
                     "fstpt (%[out])\n\tfstpt 16(%[out])\n\tfstpt 32(%[out])\n\t"          \
                     "fstpt (%[right])\n\tfstpt 16(%[right])\n\tfstpt 32(%[right])\n\t"    \
                     : [x] "+r"(x), [y] "+r"(y), [power] "+r"(power), [count] "+r"(count) \
                     : [out] "r"(out), [right] "r"(right)                              \
                     : APPROXIA_X87_CLOBBERS)
    if (more)
        APPROXIA_THREE_POWERS("fmull (%[x])\n\t");
    else
        APPROXIA_THREE_POWERS("");
#undef APPROXIA_THREE_POWERS
}
#undef APPROXIA_X87_CLOBBERS
#endif

// Powers first .. last - 1, with their right-hand sums for those below m, from every
// point's running power x^first.
void AddPowerRange(long double* running, int m, int n, int first, int last)
{
    int p = first;
    const int rightEnd = std::min(last, m);
#if APPROXIA_X87_PATHS
    for (; p + RightPowersPerPass <= rightEnd; p += RightPowersPerPass)
        AddThreePowersWithRight(running, n, p, p + RightPowersPerPass < last);
#endif
    while (p < rightEnd) {  // two powers a pass with their right-hand sums, four without
        const int count = std::min(2, rightEnd - p);
        AddPowerRun<true>(running, n, p, count, p + count < last);
        p += count;
    }
#if APPROXIA_X87_PATHS
    for (; p + PlainPowersPerPass <= last; p += PlainPowersPerPass)
        AddSixPowers(running, n, p, p + PlainPowersPerPass < last);
#endif
    while (p < last) {
        const int count = std::min(4, last - p);
        AddPowerRun<false>(running, n, p, count, p + count < last);
        p += count;
    }
}

// The power sums on several threads: each part takes a run of the powers, from every
// point's power at the head of its run. The heads come first, shared out by points: each
// point's powers are formed one after the other as always, and the heads kept. A power is
// the same product whoever forms it and every sum still takes its terms in point order,
// so the sums are those of one thread. A power with its right-hand sum costs about twice
// one without, and the runs are cut so that each costs the same, at the passes' sizes.
struct PowerSumParts {
    int m = 0;
    int n = 0;
    int parts = 1;
    int pointBlocks = 1;
    int head[MaxPowerParts + 1] = {};
    int announced = 0;

    PowerSumParts(int terms, int points, int count) : m(terms), n(points), parts(count)
    {
        const int powers = 2 * m - 1;
        const long long weight = (long long)powers + m;
        head[0] = 0;
        for (int t = 1; t < parts; ++t) {
            const long long share = weight * t / parts;
            int p = share < 2LL * m ? int(share / 2) : int(share - m);
            p = p < m ? p - p % RightPowersPerPass : m + (p - m) - (p - m) % PlainPowersPerPass;
            head[t] = std::clamp(p, head[t - 1], powers);
        }
        head[parts] = powers;
        pointBlocks = std::min(parts, (n + 7) / 8);
    }

    bool Prepare(WorkerPool::Step& next)
    {
        if (announced == 2)
            return false;
        next = {announced == 0 ? pointBlocks : parts, parts};
        ++announced;
        return true;
    }

    void Block(const WorkerPool::Work& work)
    {
        if (work.step == 0)
            FormHeads(WorkerPool::Begin(n, work.block, pointBlocks), WorkerPool::Begin(n, work.block + 1, pointBlocks));
        else if (head[work.block] < head[work.block + 1])
            AddPowerRange(RunningPowers[work.block], m, n, head[work.block], head[work.block + 1]);
    }

    // Four points side by side, so that their chains of products overlap.
    void FormHeads(int first, int end) const
    {
        constexpr int Together = 4;
        for (int i = first; i < end; i += Together) {
            long double x[Together];
            long double power[Together];
            const int count = std::min(Together, end - i);
            for (int q = 0; q < Together; ++q) {
                x[q] = Current.x[i + std::min(q, count - 1)];
                power[q] = 1;
            }
            for (int t = 0; t < parts; ++t) {
                for (int p = t == 0 ? 0 : head[t - 1]; p < head[t]; ++p)
                    for (int q = 0; q < Together; ++q)
                        power[q] *= x[q];
                for (int q = 0; q < count; ++q)
                    RunningPowers[t][i + q] = power[q];
            }
        }
    }
};

// The power sums' share of a thread, in points times powers (a power with its right-hand
// sum counts twice); below PowerSumsAlone they keep to their thread: waking the others
// would take longer than the sums (a fit of degree 30 on 1001 points).
constexpr long long PowerSumsPerThread = 50'000;
constexpr long long PowerSumsAlone = 200'000;

void FormPowerSums(int m, int n)
{
    const int powers = 2 * m - 1;
    const long long work = (long long)n * (powers + m);
    const int parts = std::min(PartsFor(work, PowerSumsPerThread, PowerSumsAlone), MaxPowerParts);
    if (parts <= 1) {
        std::fill_n(RunningPowers[0], n, 1.0L);
        AddPowerRange(RunningPowers[0], m, n, 0, powers);
        return;
    }
    PowerSumParts job(m, n, parts);
    WorkerPool::Instance().RunSteps(job);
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

// Of each thread, the first largest candidate of the blocks that it did in a step (the
// step, and the block it comes from, which decides between equal magnitudes as the
// blocks' row order does): the next pivot search reads a line for each thread, not one
// for each block.
struct alignas(64) ThreadPivot {
    Pivot pivot;
    int block = 0;
    int step = -1;
};
ThreadPivot ThreadPivots[WorkerPool::MaxThreads];
int EliminationThreads = 1;  // the threads that may do blocks of the running elimination

void NoteBlockPivot(int thread, int step, int block, const Pivot& best)
{
    ThreadPivot& mine = ThreadPivots[thread];
    if (mine.step != step || best.magnitude > mine.pivot.magnitude
        || (best.magnitude == mine.pivot.magnitude && block < mine.block))
        mine = {best, block, step};
}

// Takes |value| as the best so far when it is strictly larger.
inline void Consider(long double value, int j, long double& best, int& column)
{
    const long double magnitude = std::fabs(value);
    if (magnitude > best) [[unlikely]] {
        // A branch, rarely taken: as a conditional move, each column would wait for the
        // comparison of the one before.
        __asm__ volatile("");
        best = magnitude;
        column = j;
    }
}

// Rows of the normal equations, filled in blocks as the elimination takes them.
template <typename Form>
struct FillRows {
    int m;
    int blocks;
    void operator()(int part, int parts) const
    {
        const int first = WorkerPool::Begin(blocks, part, parts) * RowsPerBlock;
        const int last = std::min(m, WorkerPool::Begin(blocks, part + 1, parts) * RowsPerBlock);
        OnCells<Form>([&] {
            for (int r = first; r < last; ++r) {
                MatrixCell* row = RowCells(r);
                for (int c = 0; c < m; ++c)
                    Form::Store(row[c], PowerSums[r + c]);
                Form::Store(row[m], RightSums[r]);
            }
        });
    }
};

// The steps of the elimination, in their order within step k.

// 1. Pivot exchange: the pivot's column goes to column k in row k, in the pivot row and
// in the label row (every other row exchanges its two entries when it is eliminated),
// and the pivot row goes to row k, its probes with it.
void ExchangePivot(int m, int k, const Pivot& pivot)
{
    const int pr = pivot.row;
    const int pc = pivot.column;
    if (pc != k) {
        MatrixCell* row = RowCells(k);
        std::swap(row[k], row[pc]);
        if (pr != k) {
            MatrixCell* other = RowCells(pr);
            std::swap(other[k], other[pc]);
        }
        MatrixCell* labels = RowCells(m);
        std::swap(labels[k], labels[pc]);
    }
    if (pr != k) {
        std::swap(RowAt[k], RowAt[pr]);
    }
}

// 2. Normalising the pivot row: divided by the pivot, read once; M[k][k] becomes 1. The
// normalised row goes to `copy` as well (columns k .. m), its probes to `copyProbes`.
template <typename Form>
void NormalisePivotRow(int m, int k, MatrixCell* copy, long double* copyProbes)
{
    MatrixCell* pivot = RowCells(k);
    long double* probes = RowProbes(k);
    const long double p = Form::Load(pivot[k]);
    OnCells<Form>([&] {
        for (int j = k; j <= m; ++j) {
            Form::Store(pivot[j], Form::Load(pivot[j]) / p);
            copy[j] = pivot[j];
        }
    });
    NoteProbeOverflow(OnProbes([&] {
        probes[0] = probes[0] / p;
        probes[1] = probes[1] / p;
    }));
    copyProbes[0] = probes[0];
    copyProbes[1] = probes[1];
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
    // k .. m, in the cells' form, and its two probes.
    MatrixCell rows[GroupSteps][MatrixSize];
    long double probes[GroupSteps][2];
};
StepGroup Group;  // the group of the latest step

// Notes step k and its pivot column in its group, and exchanges columns k and `column` in
// the copies of the group's earlier steps, as in every row. Returns the step's place in
// the group: its normalised pivot row goes to rows[place], its probes to probes[place].
int NoteGroupStep(int k, int column)
{
    if (k % GroupSteps == 0)
        Group.first = k;
    const int s = k - Group.first;
    Group.columns[s] = column;
    if (column != k)
        for (int t = 0; t < s; ++t)
            std::swap(Group.rows[t][k], Group.rows[t][column]);
    return s;
}

bool LastOfGroup(int m, int k)
{
    return k - Group.first == GroupSteps - 1 || k == m - 1;
}

// What the blocks of a step work on, set between two steps.
struct StepPlan {
    int m = 0;
    int k = 0;
    int pivotRow = 0;
    int pivotColumn = 0;
    int catchUp = 0;           // the group's steps that the rows above it take now (0: none)
    bool onlyCatchUp = false;  // a singular step: only the rows above the group work
    int blocks = 0;            // the step's blocks
};
StepPlan Plan;

// Which rows each thread's run of a step's blocks holds: every thread takes every
// parts-th block, not one stretch of rows. Rows above the group take their steps all at
// once, one step in four; with stretches the threads of the upper rows would have four
// times the work in that step and none in the others, leaving their blocks to the other
// threads. Interleaved, every thread has its share of both kinds in every step, the large
// blocks above the group first in its run, and what another thread takes from the back
// of the run are the small ones below. Returns the block of rows of the pool's block
// `taken` (part p's run being Begin(blocks, p, parts) .. Begin(blocks, p + 1, parts) - 1).
int InterleavedBlock(int taken, int blocks, int parts)
{
    const int p = ((taken + 1) * parts + blocks - 1) / blocks - 1;  // the part whose run holds it
    const int begin = WorkerPool::Begin(blocks, p, parts);
    const int whole = blocks / parts;  // every part has this many blocks or one more
    const int j = taken - begin;
    return j < whole ? j * parts + p : whole * parts + (begin - whole * p);  // the longer runs before p
}

// dst[j] <- src[j] - f[0] * S0[j] - f[1] * S1[j] ... for j = from .. to - 1, one step
// after the other, each value kept in a register over the Count steps.
template <typename Form, int Count>
void SubtractSteps(const StepGroup& group, MatrixCell* dst, const MatrixCell* src, const long double* f, int from,
                   int to)
{
    const MatrixCell* S[Count];
    long double g[Count];
    for (int t = 0; t < Count; ++t) {
        S[t] = group.rows[t];
        g[t] = f[t];
    }
    for (int j = from; j < to; ++j) {
        long double v = Form::Load(src[j]);
        for (int t = 0; t < Count; ++t)
            v = v - g[t] * Form::Load(S[t][j]);
        Form::Store(dst[j], v);
    }
}

template <typename Form>
void SubtractStepRun(const StepGroup& group, int count, MatrixCell* dst, const MatrixCell* src, const long double* f,
                     int from, int to)
{
    switch (count) {
    case 1: SubtractSteps<Form, 1>(group, dst, src, f, from, to); break;
    case 2: SubtractSteps<Form, 2>(group, dst, src, f, from, to); break;
    case 3: SubtractSteps<Form, 3>(group, dst, src, f, from, to); break;
    default: SubtractSteps<Form, 4>(group, dst, src, f, from, to); break;
    }
}
static_assert(GroupSteps == 4, "SubtractStepRun's cases");

// The few values of a row that the column exchanges of a group's steps move.
struct MovedValues {
    int count = 0;
    int column[2 * GroupSteps];
    long double value[2 * GroupSteps];
    int Find(int j) const
    {
        for (int n = 0; n < count; ++n)
            if (column[n] == j)
                return n;
        return -1;
    }
};

// Steps first .. first + count - 1 of the group on a row above them, from src into dst:
// the column exchanges in order, then the subtractions; the multiplier of step t is the
// row's value in column t after the steps before t. The values that the exchanges move
// take their steps one by one, between runs over the columns that stay.
template <typename Form>
bool CatchUp(MatrixCell* dst, long double* dstProbes, const MatrixCell* src, const long double* srcProbes,
             const StepPlan& plan, int count)
{
    const StepGroup& group = Group;
    const int first = group.first;
    const int m = plan.m;
    MovedValues moved;
    auto slot = [&](int j) {
        int n = moved.Find(j);
        if (n < 0) {
            n = moved.count++;
            moved.column[n] = j;
            moved.value[n] = Form::Load(src[j]);
        }
        return n;
    };
    for (int t = 0; t < count; ++t)
        if (group.columns[t] != first + t) {
            const int a = slot(first + t);
            const int b = slot(group.columns[t]);
            std::swap(moved.value[a], moved.value[b]);
        }
    long double f[GroupSteps];
    for (int s = 0; s < count; ++s) {
        const int j = first + s;
        const int n = moved.Find(j);
        long double v = n < 0 ? Form::Load(src[j]) : moved.value[n];
        for (int t = 0; t < s; ++t)
            v = v - f[t] * Form::Load(group.rows[t][j]);
        f[s] = v;
        Form::Store(dst[j], v - f[s] * Form::Load(group.rows[s][j]));
    }
    int later[2 * GroupSteps];  // the moved values after the group's columns, in column order
    int laterCount = 0;
    for (int n = 0; n < moved.count; ++n) {
        if (moved.column[n] < first + count)
            continue;
        int at = laterCount++;
        for (; at > 0 && moved.column[later[at - 1]] > moved.column[n]; --at)
            later[at] = later[at - 1];
        later[at] = n;
    }
    int from = first + count;
    for (int at = 0; at < laterCount; ++at) {
        const int j = moved.column[later[at]];
        SubtractStepRun<Form>(group, count, dst, src, f, from, j);
        long double v = moved.value[later[at]];
        for (int t = 0; t < count; ++t)
            v = v - f[t] * Form::Load(group.rows[t][j]);
        Form::Store(dst[j], v);
        from = j + 1;
    }
    SubtractStepRun<Form>(group, count, dst, src, f, from, m + 1);
    return OnProbes([&] {
        for (int p = 0; p < 2; ++p) {
            long double v = srcProbes[p];
            for (int t = 0; t < count; ++t)
                v = v - f[t] * group.probes[t][p];
            dstProbes[p] = v;
        }
    });
}

// A row of step k that is not above the group and not the pivot row: where it goes, where
// it comes from, and its values in columns k and in the pivot's column once the two are
// exchanged (the pivot's former row had its exchange in ExchangePivot).
struct RowWork {
    MatrixCell* cells;
    long double* probes;
    const MatrixCell* source;
    const long double* sourceProbes;
    long double atK;
    long double atPivot;
    int row;
};

// dst[r][j] <- src[r][j] - f[r] * pivot[j] for j = from .. to - 1, every row sharing the
// loads of the pivot row; with Search, each row's first largest of those columns beyond
// best[r] goes to best[r], column[r].
template <typename Form, int Rows, bool Search>
inline void SubtractRun(MatrixCell* const (&dst)[Rows], const MatrixCell* const (&src)[Rows],
                        const long double (&f)[Rows], const MatrixCell* pivot, int from, int to,
                        long double (&best)[Rows], int (&column)[Rows])
{
    for (int j = from; j < to; ++j) {
        const long double p = Form::Load(pivot[j]);
        long double value[Rows];
        for (int r = 0; r < Rows; ++r) {
            value[r] = Form::Load(src[r][j]) - f[r] * p;
            Form::Store(dst[r][j], value[r]);
        }
        if constexpr (Search)
            for (int r = 0; r < Rows; ++r)
                Consider(value[r], j, best[r], column[r]);
    }
}

// Step k on Rows rows (in row order) from the pivot row: columns k .. m, the pivot's
// column with its exchanged value. With Search (rows below the pivot row), the first
// largest of their columns k + 1 .. m - 1 replaces `best` when it is larger: the first
// row's when it beats `best`, a later row's only when it beats what the rows before it
// left, just as a scan row after row decides.
template <typename Form, int Rows, bool Search>
inline void EliminateRows(const RowWork* work, const MatrixCell* pivot, int k, int pc, int m, Pivot& best)
{
    MatrixCell* dst[Rows];
    const MatrixCell* src[Rows];
    long double f[Rows];
    long double top[Rows];
    int column[Rows];
    for (int r = 0; r < Rows; ++r) {
        dst[r] = work[r].cells;
        src[r] = work[r].source;
        f[r] = work[r].atK;
        top[r] = r == 0 ? best.magnitude : 0;
        column[r] = -1;
    }
    const long double atK = Form::Load(pivot[k]);
    for (int r = 0; r < Rows; ++r)
        Form::Store(dst[r][k], f[r] - f[r] * atK);
    if (pc == k) {
        SubtractRun<Form, Rows, Search>(dst, src, f, pivot, k + 1, m, top, column);
    } else {
        SubtractRun<Form, Rows, Search>(dst, src, f, pivot, k + 1, pc, top, column);
        const long double p = Form::Load(pivot[pc]);
        for (int r = 0; r < Rows; ++r) {
            const long double value = work[r].atPivot - f[r] * p;
            Form::Store(dst[r][pc], value);
            if constexpr (Search)
                Consider(value, pc, top[r], column[r]);
        }
        SubtractRun<Form, Rows, Search>(dst, src, f, pivot, pc + 1, m, top, column);
    }
    const long double right = Form::Load(pivot[m]);
    for (int r = 0; r < Rows; ++r)
        Form::Store(dst[r][m], Form::Load(src[r][m]) - f[r] * right);
    if constexpr (Search)
        for (int r = 0; r < Rows; ++r)
            if (column[r] >= 0 && (r == 0 || top[r] > best.magnitude))
                best = {top[r], work[r].row, column[r]};
}

// 4. The next pivot search after step k: the first largest of the blocks' candidates, the
// blocks taken in row order (a candidate of magnitude 0 is none).
Pivot NextPivot(int k, int threads)
{
    Pivot next;
    int from = 0;
    for (int t = 0; t < threads; ++t) {
        const ThreadPivot& candidate = ThreadPivots[t];
        if (candidate.step != k || !(candidate.pivot.magnitude > 0))
            continue;
        if (candidate.pivot.magnitude > next.magnitude
            || (candidate.pivot.magnitude == next.magnitude && candidate.block < from)) {
            next = candidate.pivot;
            from = candidate.block;
        }
    }
    return next;
}

// Gauss-Jordan elimination with complete pivoting as a chain of steps for the worker
// pool: between two steps the next pivot is found, exchanged and normalised; the blocks
// of a step eliminate with it, each row in place.
// A singular step in the middle of a group first lets the rows above the group take the
// group's earlier steps: the values no longer matter, but an overflow among them must end
// the fit as it would have before the singular step.
template <typename Form>
struct Elimination {
    int m = 0;
    int blocks = 0;
    int k = -1;  // the step that the blocks work on
    bool singular = false;

    bool Prepare(WorkerPool::Step& next)
    {
        if (singular)
            return false;  // the rows above the group have caught up
#if APPROXIA_X87_PATHS
        if (std::is_same_v<Form, PairCells> && PairsLost.load(std::memory_order_relaxed))
            return false;  // to be done again on extended cells
#endif
        const Pivot found = k < 0 ? FirstPivot(m) : NextPivot(k, EliminationThreads);
        if (++k == m)
            return false;
        StepPlan& plan = Plan;
        plan = StepPlan{};
        plan.m = m;
        plan.k = k;
        if (found.magnitude < Form::Load(RowCells(m)[m])) {
            singular = true;
            plan.catchUp = k - Group.first;
            plan.onlyCatchUp = true;
            next = {(Group.first + RowsPerBlock - 1) / RowsPerBlock, StepParts((long long)Group.first * (m - k + 1))};
            plan.blocks = next.blocks;
            // At the first step of a group, the rows above the last one have caught up.
            return k > Group.first && k - Group.first < GroupSteps && Group.first > 0;
        }
        ExchangePivot(m, k, found);
        const int place = NoteGroupStep(k, found.column);
        NormalisePivotRow<Form>(m, k, Group.rows[place], Group.probes[place]);
        plan.pivotRow = found.row;
        plan.pivotColumn = found.column;
        plan.catchUp = LastOfGroup(m, k) ? k - Group.first + 1 : 0;
        next = {blocks, StepParts((long long)(m - 1) * (m - k + 1))};
        plan.blocks = next.blocks;
        return true;
    }

    // 3. Eliminating, one block of rows (every row but the pivot row k): the row's column
    // exchange, the subtraction of the pivot row from the row and its probes, and the
    // search of the next pivot in the rows below k; rows above the group take the group's
    // steps at its last step. The block's first largest candidate goes to its thread's
    // ThreadPivots.
    static void Block(const WorkerPool::Work& work)
    {
        const StepPlan& plan = Plan;
        const int block = InterleavedBlock(work.block, plan.blocks, work.parts);
        const int begin = block * RowsPerBlock;
        const int end = std::min(plan.m, begin + RowsPerBlock);
        const int k = plan.k, m = plan.m, pc = plan.pivotColumn, groupFirst = Group.first;
        bool overflow = false;
        Pivot best;
        OnCells<Form>([&] {
            RowWork rowWork[RowsPerBlock];
            int working = 0;
            for (int i = begin; i < end; ++i) {
                MatrixCell* cells = RowCells(i);
                long double* probes = RowProbes(i);
                if (i < groupFirst) {
                    if (plan.catchUp > 0)
                        overflow |= CatchUp<Form>(cells, probes, cells, probes, plan, plan.catchUp);
                    continue;
                }
                if (plan.onlyCatchUp || i == k)
                    continue;
                const bool exchange = pc != k && i != plan.pivotRow;
                const long double atK = Form::Load(cells[k]), atPivot = Form::Load(cells[pc]);
                rowWork[working++] = {cells, probes, cells, probes, exchange ? atPivot : atK,
                                      exchange ? atK : atPivot, i};
            }
            if (working == 0)
                return;
            const long double* pivotProbes = RowProbes(k);
            overflow |= OnProbes([&] {
                for (int n = 0; n < working; ++n) {
                    const long double f = rowWork[n].atK;
                    rowWork[n].probes[0] = rowWork[n].sourceProbes[0] - f * pivotProbes[0];
                    rowWork[n].probes[1] = rowWork[n].sourceProbes[1] - f * pivotProbes[1];
                }
            });
            const MatrixCell* pivotRow = RowCells(k);
            for (int n = 0; n < working;) {
                const bool below = rowWork[n].row > k;
                if (n + 1 < working && (rowWork[n + 1].row > k) == below) {
                    if (below)
                        EliminateRows<Form, 2, true>(rowWork + n, pivotRow, k, pc, m, best);
                    else
                        EliminateRows<Form, 2, false>(rowWork + n, pivotRow, k, pc, m, best);
                    n += 2;
                } else {
                    if (below)
                        EliminateRows<Form, 1, true>(rowWork + n, pivotRow, k, pc, m, best);
                    else
                        EliminateRows<Form, 1, false>(rowWork + n, pivotRow, k, pc, m, best);
                    n += 1;
                }
            }
        });
        NoteBlockPivot(work.thread, work.step, block, best);
        NoteProbeOverflow(overflow);
    }
};

// The elimination on cells of the given form. Returns false for a singular system.
template <typename Form>
bool EliminateOn(int m)
{
    const int blocks = (m + RowsPerBlock - 1) / RowsPerBlock;

    if ((long long)(m - 1) * (m + 1) >= 2 * CellsPerPassThread)
        UseLargePages();
    FillRows<Form> fill{m, blocks};
    RunParts(std::min(PartsFor((long long)m * (m + 1), CellsPerPassThread), blocks), fill);
    MatrixCell* labels = RowCells(m);
    for (int c = 0; c < m; ++c)
        Form::Store(labels[c], c + 1);
    Form::Store(labels[m], PivotThreshold);  // a label and the threshold are reals
    StartProbes(m);
    Group.first = 0;
    // The first step is the largest: a fit whose first step keeps to one thread never asks
    // the pool how many it has.
    EliminationThreads = StepParts((long long)(m - 1) * (m + 1)) > 1
                             ? WorkerPool::Instance().ThreadCount() : 1;
    for (int t = 0; t < EliminationThreads; ++t)
        ThreadPivots[t].step = -1;  // none from an earlier elimination

    Elimination<Form> elimination{m, blocks, -1, false};
    WorkerPool::Instance().RunSteps(elimination);
    return !elimination.singular;
}

CellForm LastForm = CellForm::Extended;  // the form of the last elimination's cells

#if APPROXIA_X87_PATHS
// Whether a value can start out as a real pair: zero, or one whose rounding error is a real
// too. The elimination on pairs still notes any loss; this only spares it normal
// equations beyond the range of a real, which are bound to lose.
bool StartsAsPair(long double value)
{
    const long double magnitude = std::fabs(value);
    return magnitude == 0 || (magnitude >= 0x1p-1011L && magnitude <= DBL_MAX);
}

bool SumsStartAsPairs(int m)
{
    for (int p = 0; p <= 2 * m - 2; ++p)
        if (!StartsAsPair(PowerSums[p]))
            return false;
    for (int r = 0; r < m; ++r)
        if (!StartsAsPair(RightSums[r]))
            return false;
    return true;
}
#endif

// Returns false for a singular system. The elimination runs on real pairs where it can,
// else (or once a value has not fitted) on extended cells, with the same results.
bool Eliminate(int m)
{
#if APPROXIA_X87_PATHS
    if (SumsStartAsPairs(m)) {
        std::fexcept_t before;
        std::fegetexceptflag(&before, FE_ALL_EXCEPT);
        PairsLost.store(false, std::memory_order_relaxed);
        const bool solved = EliminateOn<PairCells>(m);
        if (!PairsLost.load(std::memory_order_relaxed)) {
            LastForm = CellForm::RealPairs;
            CheckFloatingPoint();
            return solved;
        }
        std::fesetexceptflag(&before, FE_ALL_EXCEPT);  // the flags of that attempt go with it
        LastForm = CellForm::ExtendedAfterPairs;
    } else {
        LastForm = CellForm::Extended;
    }
#else
    LastForm = CellForm::Extended;
#endif
    const bool solved = EliminateOn<ExtendedCells>(m);
    CheckFloatingPoint();  // an overflow before a singular step ends the fit first
    return solved;
}

long double CellValue(const MatrixCell& cell)
{
#if APPROXIA_X87_PATHS
    if (LastForm == CellForm::RealPairs)
        return PairCells::Load(cell);
#endif
    return ExtendedCells::Load(cell);
}

// Column j of the reduced system is the identity's column j, so the value of the unknown
// labelled in column j stands in row j. Unknowns are taken in order 1 .. m.
void TakeCoefficients(int m)
{
    static int columnOfUnknown[MatrixSize];
    const MatrixCell* labels = RowCells(m);
    for (int j = 0; j < m; ++j)
        columnOfUnknown[static_cast<int>(CellValue(labels[j])) - 1] = j;
    for (int v = 0; v < m; ++v)
        Current.coefficients[v] = ToReal(CellValue(RowCells(columnOfUnknown[v])[m]));
    for (int v = 0; v < m; ++v)
        for (int p = 0; p < 2; ++p)
            Probes.solution[p][v] = RowProbes(columnOfUnknown[v])[p];
    Probes.overflowed = ProbeOverflow.load(std::memory_order_relaxed);
}

// The fitted values of the Points points from `first` (some may repeat the last one), side
// by side so that their chains of roundings overlap; each is rounded to a real after every
// term.
template <int Points>
inline void FitPointsTogether(int m, const int (&point)[Points])
{
    double x[Points];  // a real times a long double is the long double product
    long double power[Points];
    double fitted[Points];
    for (int p = 0; p < Points; ++p) {
        x[p] = Current.x[point[p]];
        power[p] = 1;
        fitted[p] = 0;
    }
    for (int k = 0; k < m; ++k) {
        const long double c = Current.coefficients[k];
        for (int p = 0; p < Points; ++p)
            fitted[p] = static_cast<double>(power[p] * c + fitted[p]);
        if (k + 1 < m)
            for (int p = 0; p < Points; ++p)
                power[p] *= x[p];
    }
    for (int p = 0; p < Points; ++p)
        Current.fitted[point[p]] = fitted[p];
}

#if APPROXIA_X87_PATHS
// Seven points side by side for the x87 unit, the same operations in the same order: the
// seven running powers stay in registers, and the rounding of the fitted value to a real
// after every term goes through memory, as it must, while the other six points go on.
constexpr int PointsTogether = 7;

void FitSevenPoints(int m, const int (&point)[PointsTogether])
{
    double x[PointsTogether];
    double fitted[PointsTogether] = {};
    for (int p = 0; p < PointsTogether; ++p)
        x[p] = Current.x[point[p]];
    const double* c = Current.coefficients;
    long steps = m - 1;  // the terms after which the powers go on
    // One term for the point whose power is in st(P): fitted <- real(power * c + fitted).
#define APPROXIA_TERM(P, AT) "fld %%st(" #P ")\n\tfmull (%[c])\n\tfaddl " #AT "(%[fitted])\n\tfstpl " #AT "(%[fitted])\n\t"
#define APPROXIA_TERMS                                                                   \
    APPROXIA_TERM(0, 0) APPROXIA_TERM(1, 8) APPROXIA_TERM(2, 16) APPROXIA_TERM(3, 24)        \
    APPROXIA_TERM(4, 32) APPROXIA_TERM(5, 40) APPROXIA_TERM(6, 48)
#define APPROXIA_POWER(P, AT) "fxch %%st(" #P ")\n\tfmull " #AT "(%[x])\n\tfxch %%st(" #P ")\n\t"
    __asm__ volatile("fld1\n\tfld1\n\tfld1\n\tfld1\n\tfld1\n\tfld1\n\tfld1\n\t"
                     "test %[steps], %[steps]\n\tjz 2f\n\t"
                     "1:\n\t" APPROXIA_TERMS
                     "fmull (%[x])\n\t" APPROXIA_POWER(1, 8) APPROXIA_POWER(2, 16) APPROXIA_POWER(3, 24)
                     APPROXIA_POWER(4, 32) APPROXIA_POWER(5, 40) APPROXIA_POWER(6, 48)
                     "add $8, %[c]\n\tdec %[steps]\n\tjnz 1b\n\t"
                     "2:\n\t" APPROXIA_TERMS
                     "fstp %%st(0)\n\tfstp %%st(0)\n\tfstp %%st(0)\n\tfstp %%st(0)\n\t"
                     "fstp %%st(0)\n\tfstp %%st(0)\n\tfstp %%st(0)\n\t"
                     : [c] "+r"(c), [steps] "+r"(steps)
                     : [x] "r"(x), [fitted] "r"(fitted)
                     : "memory", "cc", "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)");
#undef APPROXIA_POWER
#undef APPROXIA_TERMS
#undef APPROXIA_TERM
    for (int p = 0; p < PointsTogether; ++p)
        Current.fitted[point[p]] = fitted[p];
}
#else
constexpr int PointsTogether = 4;
#endif

// The fitted values, the residuals and the squared deviations of the points of one part.
struct FitPoints {
    int m;
    int n;
    void operator()(int part, int parts) const
    {
        const int first = WorkerPool::Begin(n, part, parts);
        const int last = WorkerPool::Begin(n, part + 1, parts);
        for (int i = first; i < last; i += PointsTogether) {
            int point[PointsTogether];
            for (int p = 0; p < PointsTogether; ++p)
                point[p] = std::min(i + p, last - 1);
#if APPROXIA_X87_PATHS
            FitSevenPoints(m, point);
#else
            FitPointsTogether(m, point);
#endif
        }
        for (int i = first; i < last; ++i) {
            const double residual = static_cast<double>(static_cast<long double>(Current.fitted[i]) - Current.y[i]);
            Current.residuals[i] = residual;
            SquaredDeviation[i] = static_cast<double>(static_cast<long double>(residual) * residual);
        }
    }
};

void TakeFittedValues(int m, int n, long double& residualSumSq)
{
    FitPoints points{m, n};
    RunParts(PartsFor((long long)n * m / 4, CellsPerPassThread), points);
    long double sumSq = 0;
    for (int i = 0; i < n; ++i)
        sumSq += SquaredDeviation[i];
    residualSumSq = sumSq;
    CheckFloatingPoint();
}

// The probes of the fit just made, for its value.
void KeepProbes(int m, AccuracyProbes& probes)
{
    probes.terms = Probes.terms;
    probes.valid = Probes.valid;
    probes.overflowed = Probes.overflowed;
    probes.scale.assign(Probes.scale, Probes.scale + m);
    for (int p = 0; p < 2; ++p) {
        probes.right[p].assign(Probes.right[p], Probes.right[p] + m);
        probes.solution[p].assign(Probes.solution[p], Probes.solution[p] + m);
    }
}

} // namespace

bool RealPairCellsBuilt()
{
    return APPROXIA_X87_PATHS;
}

FitOutcome FitLeastSquares(const double* x, const double* y, int n, int m, LeastSquaresSolution& solution)
{
    solution.probes.valid = false;
    if (m < 1 || m > MatrixSize - 1 || n < 1 || n > MaxPoints)
        throw CommandError("Cannot fit " + std::to_string(m) + " coefficients to " + std::to_string(n) + " points");

    Probes.valid = false;
    solution.outcome = FitOutcome::Fitted;
    solution.residualSumSq = 0;
    solution.coefficients.assign(std::size_t(m), 0.0);
    solution.fitted.assign(std::size_t(n), 0.0);
    solution.residuals.assign(std::size_t(n), 0.0);
    solution.probes.terms = m;
    solution.sums.powerSums.clear();
    solution.sums.right.clear();
    Current = {x, y, solution.coefficients.data(), solution.fitted.data(), solution.residuals.data()};

    FormPowerSums(m, n);
    CheckFloatingPoint();
    solution.sums.powerSums.assign(PowerSums, PowerSums + (2 * m - 1));
    solution.sums.right.assign(RightSums, RightSums + m);
    const bool solved = Eliminate(m);
    solution.cellForm = LastForm;
    if (!solved) {
        KeepProbes(m, solution.probes);
        solution.outcome = FitOutcome::Singular;
        return FitOutcome::Singular;
    }
    TakeCoefficients(m);
    TakeFittedValues(m, n, solution.residualSumSq);
    Probes.valid = true;
    KeepProbes(m, solution.probes);
    return FitOutcome::Fitted;
}
