#include "deform/skyline_kernels.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

// The kernels are templates inlined into one function per path, so the
// AVX2 function's copy is compiled for AVX2 and nothing else is. Vectors
// never cross a call, which is all the ABI note would be about.
#pragma GCC diagnostic ignored "-Wpsabi"

#define ZUB_KERNEL [[gnu::always_inline]] inline
// Loops over the rows or columns of a block: unrolled, so sums stay in registers.
#define ZUB_UNROLL _Pragma("GCC unroll 16")

namespace zub {

namespace {

template <int W>
struct VecOf {
    typedef double type __attribute__((vector_size(W * sizeof(double))));
};
// W doubles side by side; each lane does the scalar operation on its own.
template <int W>
using Vec = typename VecOf<W>::type;

template <class V>
ZUB_KERNEL V Load(const double* p)
{
    V v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}

template <class V>
ZUB_KERNEL void Store(double* p, const V& v)
{
    __builtin_memcpy(p, &v, sizeof v);
}

// x in every lane, copied (0 + x would turn -0 into +0).
template <int W>
ZUB_KERNEL Vec<W> Splat(double x)
{
    Vec<W> v;
    ZUB_UNROLL
    for (int q = 0; q < W; ++q)
        v[q] = x;
    return v;
}

// R = W G doubles as G native vectors of W lanes (wider generic vectors
// compile poorly); the operators work lane by lane.
template <int W, int G>
struct Lanes {
    Vec<W> v[G];

    double Lane(int r) const { return v[r / W][r % W]; }
};

template <int W, int G>
ZUB_KERNEL Lanes<W, G> LoadLanes(const double* p)
{
    Lanes<W, G> out;
    ZUB_UNROLL
    for (int g = 0; g < G; ++g)
        out.v[g] = Load<Vec<W>>(p + g * W);
    return out;
}

template <int W, int G>
ZUB_KERNEL void StoreLanes(double* p, const Lanes<W, G>& x)
{
    ZUB_UNROLL
    for (int g = 0; g < G; ++g)
        Store(p + g * W, x.v[g]);
}

// acc += x y
template <int W, int G>
ZUB_KERNEL void AddProduct(Lanes<W, G>& acc, const Lanes<W, G>& x, double y)
{
    ZUB_UNROLL
    for (int g = 0; g < G; ++g)
        acc.v[g] += x.v[g] * y;
}

// (a - sum) / d
template <int W, int G>
ZUB_KERNEL Lanes<W, G> Quotient(const Lanes<W, G>& a, const Lanes<W, G>& sum, double d)
{
    Lanes<W, G> out;
    ZUB_UNROLL
    for (int g = 0; g < G; ++g)
        out.v[g] = (a.v[g] - sum.v[g]) / d;
    return out;
}

// [Factor]
//
// Row-oriented envelope Cholesky, row i with first column f_i:
//   L[i][j] = (A[i][j] - sum_k L[i][k] L[j][k]) / L[j][j],  k = max(f_i, f_j) .. j - 1
//   L[i][i] = sqrt(A[i][i] - sum_k L[i][k]^2),              k = f_i .. i - 1
// The blocked form takes R rows i0 .. i0 + R - 1 at once into a scratch
// panel, element k of row i0 + r at panel[(k - kmin) R + r] and +0 outside
// the row, so one load gives column k of all R rows. A dot product then
// starts at +0 and adds +-0 until its first real product, exactly as the
// plain sum starts at 0; the columns' own envelopes are respected by
// starting each column's products at its first column. Rows left of i0
// hold finite values (a non-finite one fails its pivot), so 0 times them is
// a zero. The panel goes back into the rows only when all its pivots pass;
// otherwise the plain loops redo the block from its untouched rows.

// The plain loops, for the rows no block covers and for a block in which a
// pivot fails (which then fails exactly where the plain order fails).
bool FactorRowsPlain(SkylineMatrix& m, int begin, int end)
{
    double* v = m.values.data();
    for (int i = begin; i < end; ++i) {
        const int fi = m.firstColumn[size_t(i)];
        double* li = v + m.rowStart[size_t(i)];
        for (int j = fi; j < i; ++j) {
            const int fj = m.firstColumn[size_t(j)];
            const double* lj = v + m.rowStart[size_t(j)];
            double sum = 0.0;
            for (int k = std::max(fi, fj); k < j; ++k)
                sum += li[k] * lj[k];
            li[j] = (li[j] - sum) / lj[j];
        }
        double sum = 0.0;
        for (int k = fi; k < i; ++k)
            sum += li[k] * li[k];
        const double d = li[i] - sum;
        if (!std::isfinite(d) || !(d > kMeshPivotFloor))
            return false;
        li[i] = std::sqrt(d);
    }
    return true;
}

template <int W, int G>
struct Panel {
    static constexpr int R = W * G;
    double* values;  // element k of lane r at values[(k - kmin) R + r]
    int kmin;

    double* At(int k) const { return values + std::ptrdiff_t(k - kmin) * R; }
    Lanes<W, G> Column(int k) const { return LoadLanes<W, G>(At(k)); }
};

// acc[c] += (panel column k) col[c][k Stride] for `count` steps of k from
// `from`, the C sums side by side.
template <int C, int Stride, int W, int G>
ZUB_KERNEL void Lockstep(const Panel<W, G>& p, int from, const double* const* col, int count, Lanes<W, G>* acc)
{
    for (int t = 0; t < count; ++t) {
        const Lanes<W, G> x = p.Column(from + t);
        ZUB_UNROLL
        for (int c = 0; c < C; ++c)
            AddProduct(acc[c], x, col[c][std::ptrdiff_t(t) * Stride]);
    }
}

// Columns c0 .. c0 + C - 1, finished rows left of the panel's rows: each
// panel row's element there becomes L.
template <int C, int W, int G>
ZUB_KERNEL void EliminateColumns(const SkylineMatrix& m, const Panel<W, G>& p, int c0)
{
    const double* col[C];
    int lo[C];
    int common = p.kmin;
    ZUB_UNROLL
    for (int c = 0; c < C; ++c) {
        col[c] = m.values.data() + m.rowStart[size_t(c0 + c)];
        lo[c] = std::max(m.firstColumn[size_t(c0 + c)], p.kmin);
        common = std::max(common, lo[c]);
    }
    common = std::min(common, c0);

    Lanes<W, G> acc[C] = {};
    // Each column's products before the shared stretch come first, as in k order.
    ZUB_UNROLL
    for (int c = 0; c < C; ++c)
        if (lo[c] < common) {
            const double* from = col[c] + lo[c];
            Lockstep<1, 1>(p, lo[c], &from, common - lo[c], &acc[c]);
        }
    if (common < c0) {
        const double* from[C];
        ZUB_UNROLL
        for (int c = 0; c < C; ++c)
            from[c] = col[c] + common;
        Lockstep<C, 1>(p, common, from, c0 - common, acc);
    }
    ZUB_UNROLL
    for (int c = 0; c < C; ++c) {
        const int j = c0 + c;
        for (int k = std::max(c0, lo[c]); k < j; ++k)
            AddProduct(acc[c], p.Column(k), col[c][k]);
        StoreLanes(p.At(j), Quotient(p.Column(j), acc[c], col[c][j]));
    }
}

// Columns i0 + q0 .. i0 + q0 + C - 1: the panel's own rows q0 .. q0 + C - 1,
// with their pivots. Lanes at or above a column's diagonal compute values
// nobody keeps. False at a pivot that fails.
template <int C, int W, int G>
ZUB_KERNEL bool EliminateOwnColumns(const Panel<W, G>& p, int i0, int q0)
{
    constexpr int R = W * G;
    const int c0 = i0 + q0;
    const double* col[C];
    ZUB_UNROLL
    for (int c = 0; c < C; ++c)
        col[c] = p.At(p.kmin) + q0 + c;
    Lanes<W, G> acc[C] = {};
    Lockstep<C, R>(p, p.kmin, col, c0 - p.kmin, acc);
    ZUB_UNROLL
    for (int c = 0; c < C; ++c) {
        const int q = q0 + c, j = c0 + c;
        for (int k = c0; k < j; ++k)
            AddProduct(acc[c], p.Column(k), p.At(k)[q]);
        double* pj = p.At(j);
        const double d = pj[q] - acc[c].Lane(q);
        if (!std::isfinite(d) || !(d > kMeshPivotFloor))
            return false;
        const double diagonal = std::sqrt(d);
        const Lanes<W, G> below = Quotient(p.Column(j), acc[c], diagonal);
        for (int r = q + 1; r < R; ++r)
            pj[r] = below.Lane(r);
        pj[q] = diagonal;
    }
    return true;
}

// Blocks of R = W G rows, C columns per pass over the panel.
template <int W, int G, int C>
ZUB_KERNEL bool FactorBlocked(SkylineMatrix& m)
{
    constexpr int R = W * G;
    static_assert(R % C == 0);
    const int n = m.n;
    double* v = m.values.data();
    std::vector<double> scratch;
    int i0 = 0;
    for (; i0 + R <= n; i0 += R) {
        int kmin = i0;
        for (int r = 0; r < R; ++r)
            kmin = std::min(kmin, m.firstColumn[size_t(i0 + r)]);
        scratch.assign(size_t(i0 + R - kmin) * R, 0.0);
        const Panel<W, G> p{scratch.data(), kmin};
        for (int r = 0; r < R; ++r) {
            const int row = i0 + r;
            const double* a = v + m.rowStart[size_t(row)];
            for (int k = m.firstColumn[size_t(row)]; k <= row; ++k)
                p.At(k)[r] = a[k];
        }

        int c0 = kmin;
        for (; c0 + C <= i0; c0 += C)
            EliminateColumns<C>(m, p, c0);
        for (; c0 < i0; ++c0)
            EliminateColumns<1>(m, p, c0);
        bool good = true;
        for (int q0 = 0; good && q0 < R; q0 += C)
            good = EliminateOwnColumns<C>(p, i0, q0);
        if (!good) {
            // The rows are untouched: the plain loops fail where they must.
            if (!FactorRowsPlain(m, i0, i0 + R))
                return false;
            continue;
        }

        for (int r = 0; r < R; ++r) {
            const int row = i0 + r;
            double* l = v + m.rowStart[size_t(row)];
            for (int k = m.firstColumn[size_t(row)]; k <= row; ++k)
                l[k] = p.At(k)[r];
        }
    }
    return FactorRowsPlain(m, i0, n);
}

// [Sweeps]
//
// Forward, L y = b: y[i] = (b[i] - L[i][j] y[j] - ...) / L[i][i], the
// products subtracted one at a time in ascending j. Backward, L^T x = y:
// for i from n - 1 down, x[i] /= L[i][i], then x[j] -= L[i][j] x[i] for the
// row's j; the updates of one row are independent of each other, so they
// run in vector lanes, from the diagonal down so that the whole sweep reads
// the factor in one direction. Q right-hand sides (1 or 2) are interleaved
// and travel in one value of type T.

template <int Q>
struct RhsOf;
template <>
struct RhsOf<1> {
    using type = double;
};
template <>
struct RhsOf<2> {
    using type = Vec<2>;
};
template <int Q>
using Rhs = typename RhsOf<Q>::type;

template <int Q>
ZUB_KERNEL Rhs<Q> LoadRhs(const double* b, int i)
{
    if constexpr (Q == 1)
        return b[i];
    else
        return Load<Rhs<Q>>(b + std::ptrdiff_t(i) * Q);
}

template <int Q>
ZUB_KERNEL void StoreRhs(double* b, int i, const Rhs<Q>& value)
{
    if constexpr (Q == 1)
        b[i] = value;
    else
        Store(b + std::ptrdiff_t(i) * Q, value);
}

// R rows at a time: each row's products before the shared stretch first,
// then the shared stretch with one load of y[j] for all R rows, then the
// rows inside the block in order.
template <int R, int Q>
ZUB_KERNEL void ForwardSweep(const SkylineMatrix& m, double* b)
{
    using T = Rhs<Q>;
    const int n = m.n;
    const double* v = m.values.data();
    const std::ptrdiff_t size = std::ptrdiff_t(m.values.size());
    int i0 = 0;
    for (; i0 + R <= n; i0 += R) {
        const double* l[R];
        int f[R];
        T s[R];
        int top = 0;
        ZUB_UNROLL
        for (int r = 0; r < R; ++r) {
            l[r] = v + m.rowStart[size_t(i0 + r)];
            f[r] = m.firstColumn[size_t(i0 + r)];
            s[r] = LoadRhs<Q>(b, i0 + r);
            top = std::max(top, f[r]);
        }
        const int common = std::min(top, i0);
        ZUB_UNROLL
        for (int r = 0; r < R; ++r)
            for (int j = f[r]; j < common; ++j)
                s[r] -= l[r][j] * LoadRhs<Q>(b, j);
        // The next block's rows follow these in memory: fetch them meanwhile.
        std::ptrdiff_t ahead = m.rowStart[size_t(i0 + R - 1)] + i0 + R;
        for (int j = common; j < i0; ++j) {
            if (ahead < size)
                __builtin_prefetch(v + ahead);
            ahead += R;
            const T y = LoadRhs<Q>(b, j);
            ZUB_UNROLL
            for (int r = 0; r < R; ++r)
                s[r] -= l[r][j] * y;
        }
        ZUB_UNROLL
        for (int r = 0; r < R; ++r) {
            const int row = i0 + r;
            for (int j = std::max(i0, f[r]); j < row; ++j)
                s[r] -= l[r][j] * LoadRhs<Q>(b, j);
            StoreRhs<Q>(b, row, s[r] / l[r][row]);
        }
    }
    for (int i = i0; i < n; ++i) {
        const double* li = v + m.rowStart[size_t(i)];
        T s = LoadRhs<Q>(b, i);
        for (int j = m.firstColumn[size_t(i)]; j < i; ++j)
            s -= li[j] * LoadRhs<Q>(b, j);
        StoreRhs<Q>(b, i, s / li[i]);
    }
}

// How far ahead (in values) the backward sweep fetches the factor.
constexpr int kBackwardPrefetch = 1024;

// W lanes: W entries of one right-hand side, or W / 2 entries of two.
template <int W, int Q>
ZUB_KERNEL void BackwardSweep(const SkylineMatrix& m, double* b)
{
    static_assert(W % Q == 0);
    constexpr int step = W / Q;  // entries per vector
    const double* v = m.values.data();
    for (int i = m.n - 1; i >= 0; --i) {
        const double* li = v + m.rowStart[size_t(i)];
        const Rhs<Q> xi = LoadRhs<Q>(b, i) / li[i];
        StoreRhs<Q>(b, i, xi);
        Vec<W> xs;  // x[i] in every lane of its right-hand side
        if constexpr (Q == 1)
            xs = Splat<W>(xi);
        else if constexpr (W == 2)
            xs = xi;
        else
            xs = __builtin_shufflevector(xi, xi, 0, 1, 0, 1);
        const int f = m.firstColumn[size_t(i)];
        int j = i;  // entries f .. j - 1 are left
        for (; j - step >= f; j -= step) {
            // Earlier rows lie just below this one in memory: fetch them meanwhile.
            const std::ptrdiff_t ahead = m.rowStart[size_t(i)] + j - kBackwardPrefetch;
            if (ahead >= 0)
                __builtin_prefetch(v + ahead);
            double* at = b + std::ptrdiff_t(j - step) * Q;
            Vec<W> l;
            if constexpr (Q == 1) {
                l = Load<Vec<W>>(li + j - step);
            } else if constexpr (W == 2) {
                l = Splat<2>(li[j - 1]);
            } else {
                static_assert(W == 4);
                const Vec<2> two = Load<Vec<2>>(li + j - 2);
                l = __builtin_shufflevector(two, two, 0, 0, 1, 1);
            }
            Store(at, Load<Vec<W>>(at) - l * xs);
        }
        for (; j > f; --j)
            StoreRhs<Q>(b, j - 1, LoadRhs<Q>(b, j - 1) - li[j - 1] * xi);
    }
}

// The per-path entry points: the same templates, compiled for each.

// Rows of the forward sweep in lockstep: more only add streams to fetch.
constexpr int kForwardRows = 4;

template <int W>
ZUB_KERNEL void SolveWith(const SkylineMatrix& m, double* b, int count)
{
    if (count == 2) {
        ForwardSweep<kForwardRows, 2>(m, b);
        BackwardSweep<W, 2>(m, b);
    } else {
        ForwardSweep<kForwardRows, 1>(m, b);
        BackwardSweep<W, 1>(m, b);
    }
}

bool FactorSse2(SkylineMatrix& m)
{
    return FactorBlocked<2, 2, 4>(m);
}

void SolveSse2(const SkylineMatrix& m, double* b, int count)
{
    SolveWith<2>(m, b, count);
}

#if defined(__x86_64__) || defined(__i386__)
#define ZUB_HAVE_AVX2_PATH 1
__attribute__((target("avx2"))) bool FactorAvx2(SkylineMatrix& m)
{
    return FactorBlocked<4, 2, 4>(m);
}

__attribute__((target("avx2"))) void SolveAvx2(const SkylineMatrix& m, double* b, int count)
{
    SolveWith<4>(m, b, count);
}
#endif

} // namespace

SkylinePath FastestSkylinePath()
{
#ifdef ZUB_HAVE_AVX2_PATH
    static const bool avx2 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    if (avx2)
        return SkylinePath::Avx2;
#endif
    return SkylinePath::Sse2;
}

bool FactorSkyline(SkylineMatrix& m, SkylinePath path)
{
#ifdef ZUB_HAVE_AVX2_PATH
    if (path == SkylinePath::Avx2)
        return FactorAvx2(m);
#endif
    (void)path;
    return FactorSse2(m);
}

void SolveSkyline(const SkylineMatrix& m, double* b, int count, SkylinePath path)
{
#ifdef ZUB_HAVE_AVX2_PATH
    if (path == SkylinePath::Avx2)
        return SolveAvx2(m, b, count);
#endif
    (void)path;
    SolveSse2(m, b, count);
}

} // namespace zub
