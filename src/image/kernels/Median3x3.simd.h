// The 3 x 3 median kernel, built once for each instruction set: image/CMakeLists.txt
// compiles this file into one unit per set with that set's flags and
// DRUVIK_SIMD_NAMESPACE naming it; the vectors are the widest the set has.
#ifndef DRUVIK_SIMD_NAMESPACE
#error "Median3x3.simd.h is built through druvik_dispatched() only"
#endif

#include "core/Colors.h"
#include "image/kernels/Median3x3.h"
#include "image/kernels/MedianLanes.h"

#include <algorithm>
#include <cstring>

namespace druvik::median::DRUVIK_SIMD_NAMESPACE {

namespace {

// The 3 x 3 window, a window column at a time, a row in each vector lane.
//
// The median at (c, r) reads the filtered column c - 1 (rows r - 1 .. r + 1),
// the filtered (c, r - 1), the unfiltered (c, r) and (c, r + 1) and the
// unfiltered column c + 1. Only (c, r - 1) depends on the median just above:
// with the other eight values sorted as a1 <= ... <= a8 the median is
// min(max(F(c, r - 1), a4), a5). So a4 and a5 are found for a vector of rows
// at once, and the chain of these clamps down the column is resolved in log2 of
// the lanes steps, in which each lane takes over the clamps of the lanes above
// it (two clamps, one after the other, are again a clamp).
//
// A strip of window columns keeps them, and the column on each side, as colours
// in column order ("the columns"), turned out of the picture's rows and back a
// square of lanes x lanes values at a time. A unit of work is a tile of rows;
// column j of the strip works one row behind column j - 1, so that every column
// finds the one to its left filtered a row further down than it reads.

#if defined(__AVX512F__)
constexpr int VectorWidth = 16;
#elif defined(__AVX2__)
constexpr int VectorWidth = 8;
#else
constexpr int VectorWidth = 4;
#endif

template <class V>
DRUVIK_INLINE V Median3(V a, V b, V c)
{
    return Max(Min(a, b), Min(Max(a, b), c));
}

template <class V>
struct Sorted3 {
    V Low, Mid, High;
};

template <class V>
DRUVIK_INLINE Sorted3<V> Sort3(V a, V b, V c)
{
    const V low = Min(a, b), high = Max(a, b);
    const V t = Max(low, c);
    return {Min(low, c), Min(high, t), Max(high, t)};
}

// clamp of lanes i - 2D + 1 .. i - D (or after nothing, for the first D lanes).
template <int N, int D>
DRUVIK_INLINE void Compose(typename Width<N>::V& low, typename Width<N>::V& high)
{
    using V = typename Width<N>::V;
    const V beforeLow = Up<N, D>(low, V{}), beforeHigh = Up<N, D>(high, ~V{});
    const V l = Min(Max(beforeLow, low), high), h = Min(Max(beforeHigh, low), high);
    low = l;
    high = h;
}

// The N x N values turned over the diagonal: by swapping the blocks off the

// All the lanes' clamps composed with those of the lanes above them.
template <int N, int D = 1>
DRUVIK_INLINE void ComposeAll(typename Width<N>::V& low, typename Width<N>::V& high)
{
    if constexpr (D < N) {
        Compose<N, D>(low, high);
        ComposeAll<N, 2 * D>(low, high);
    }
}

// Filters rows from..to of a column (1 <= from <= to <= H - 2), given as
// pointers to its row from - 1: the column on the left is filtered through row
// to + 1 (or holds the picture's last row), the own column through row from - 1
// and holds unfiltered values below, the column on the right holds unfiltered
// values from row from - 1. Reads up to N + 1 rows past `to`.
template <int N>
DRUVIK_INLINE void FilterColumn(const uint32_t* left, uint32_t* own, const uint32_t* right, int rows)
{
    using V = typename Width<N>::V;
    V carry = V{} + own[0];
    for (int i = 1; i <= rows; i += N) {
        const Sorted3<V> a = Sort3(Load<V>(left + i - 1), Load<V>(left + i), Load<V>(left + i + 1));
        const Sorted3<V> b = Sort3(Load<V>(right + i - 1), Load<V>(right + i), Load<V>(right + i + 1));
        const V u0 = Load<V>(own + i), u1 = Load<V>(own + i + 1);
        const V pairLow = Min(u0, u1), pairHigh = Max(u0, u1);
        const V lows = Max(a.Low, b.Low), highs = Min(a.High, b.High);
        const V midLow = Min(a.Mid, b.Mid), midHigh = Max(a.Mid, b.Mid);
        // The median with the value above taken as smaller than all (a4) and as
        // larger than all (a5): the sorted columns' largest low, middle middle
        // and smallest high.
        V low = Median3(lows, Min(Max(pairLow, midLow), midHigh), Min(highs, pairHigh));
        V high = Median3(Max(lows, pairLow), Min(Max(pairHigh, midLow), midHigh), highs);
        ComposeAll<N>(low, high);
        V f = Min(Max(carry, low), high);
        if (rows - i < N - 1) {
            constexpr typename Width<N>::Ints lanes = LaneNumbers<N>(std::make_index_sequence<N>());
            const V valid = V(lanes) <= unsigned(rows - i);
            f = (f & valid) | (u0 & ~valid);
        }
        Put(own + i, f);
        constexpr typename Width<N>::Ints last = typename Width<N>::Ints{} + (N - 1);
        carry = __builtin_shuffle(f, last);
    }
}

// Fewer than N pixels of a row as colours, the other lanes 0, and back.
template <int N>
DRUVIK_INLINE typename Width<N>::V ReadColors(const uint32_t* pixels, int count)
{
    uint32_t part[N] = {};
    std::memcpy(part, pixels, sizeof(uint32_t) * size_t(count));
    return ToColors<N>(Load<typename Width<N>::V>(part));
}

template <int N>
DRUVIK_INLINE void WritePixels(uint32_t* pixels, typename Width<N>::V colors, int count)
{
    uint32_t part[N];
    Put(part, ToPixels<N>(colors));
    std::memcpy(pixels, part, sizeof(uint32_t) * size_t(count));
}

// Picture rows state.Held .. need - 1 into the columns, N x N values at a time.
template <int N>
DRUVIK_INLINE void TurnIn(const Job3x3& job, int s, Strip3x3State& state, int need)
{
    using V = typename Width<N>::V;
    const int H = job.H, c0 = job.C0(s), count = job.Count(s);
    // The column left of the strip: unfiltered at the picture's edge, else the
    // last column of the strip before, as it has written it.
    const uint32_t* leftSource = s == 0 ? job.Source : job.Result;
    const ptrdiff_t leftStride = s == 0 ? job.SourceStride : job.ResultStride;
    const int groups = (count + N - 1) / N;
    for (int y0 = state.Held; y0 < need; y0 += N) {
        const int rows = std::min(N, H - y0);
        // The rows lie far apart in memory: the next ones are fetched ahead.
        for (int i = y0 + N; i < std::min(y0 + 2 * N, H); ++i)
            for (int x = c0 - 1; x <= c0 + count; x += Block3)
                __builtin_prefetch(job.Source + i * job.SourceStride + x);
        for (int g = 0; g < groups; ++g) {
            const int n = std::min(N, count - g * N);
            const uint32_t* in = job.Source + y0 * job.SourceStride + c0 + g * N;
            V v[N];
            if (rows == N && n == N) {
#pragma GCC unroll 16
                for (int i = 0; i < N; ++i)
                    v[i] = ToColors<N>(Load<V>(in + i * job.SourceStride));
            } else {
                for (int i = 0; i < N; ++i)
                    v[i] = i < rows ? ReadColors<N>(in + i * job.SourceStride, n) : V{};
            }
            Transpose<N>(v);
#pragma GCC unroll 16
            for (int j = 0; j < N; ++j)
                if (j < n)
                    Put(state.At(1 + g * N + j, y0), v[j]);
        }
        for (int y = y0; y < y0 + rows; ++y) {
            const uint32_t* in = job.Source + y * job.SourceStride;
            *state.At(0, y) = PixelToColor(leftSource[y * leftStride + c0 - 1]);
            *state.At(count + 1, y) = PixelToColor(in[c0 + count]);
            // The first and last columns have no window: the strips beside them copy them.
            if (s == 0)
                job.Result[y * job.ResultStride] = ColorToPixel(PixelToColor(in[0]));
            if (c0 + count == job.W - 1)
                job.Result[y * job.ResultStride + job.W - 1] = ColorToPixel(PixelToColor(in[job.W - 1]));
        }
    }
    state.Held = need;
}

template <int N>
DRUVIK_INLINE void FilterColumns(const Job3x3& job, int s, Strip3x3State& state, int unit)
{
    for (int j = 0; j < job.Count(s); ++j) {
        const int from = unit == 0 ? 1 : job.End(s, unit - 1, j) + 1, to = job.End(s, unit, j);
        if (from <= to)
            FilterColumn<N>(state.At(j, from - 1), state.At(j + 1, from - 1), state.At(j + 2, from - 1),
                            to - from + 1);
    }
}

// Rows state.Written .. written - 1 from the columns into the result.
template <int N>
DRUVIK_INLINE void TurnOut(const Job3x3& job, int s, Strip3x3State& state, int written)
{
    using V = typename Width<N>::V;
    const int H = job.H, c0 = job.C0(s), count = job.Count(s);
    const int groups = (count + N - 1) / N;
    for (int y0 = state.Written; y0 < written; y0 += N) {
        const int rows = std::min(N, H - y0);
        for (int i = y0 + N; i < std::min(y0 + 2 * N, H); ++i)
            for (int x = c0; x < c0 + count; x += Block3)
                __builtin_prefetch(job.Result + i * job.ResultStride + x, 1);
        for (int g = 0; g < groups; ++g) {
            const int n = std::min(N, count - g * N);
            V v[N];
#pragma GCC unroll 16
            for (int j = 0; j < N; ++j)
                v[j] = Load<V>(state.At(1 + g * N + j, y0));
            Transpose<N>(v);
            uint32_t* out = job.Result + y0 * job.ResultStride + c0 + g * N;
            if (rows == N && n == N) {
#pragma GCC unroll 16
                for (int i = 0; i < N; ++i)
                    Put(out + i * job.ResultStride, ToPixels<N>(v[i]));
            } else {
                for (int i = 0; i < rows; ++i)
                    WritePixels<N>(out + i * job.ResultStride, v[i], n);
            }
        }
    }
    state.Written = written;
}

// The three steps of a unit as functions of their own.
__attribute__((noinline)) void TurnInRows(const Job3x3& job, int s, Strip3x3State& state, int need)
{
    TurnIn<VectorWidth>(job, s, state, need);
}

__attribute__((noinline)) void FilterTile(const Job3x3& job, int s, Strip3x3State& state, int unit)
{
    FilterColumns<VectorWidth>(job, s, state, unit);
}

__attribute__((noinline)) void TurnOutRows(const Job3x3& job, int s, Strip3x3State& state, int written)
{
    TurnOut<VectorWidth>(job, s, state, written);
}

} // namespace

void Unit3x3(const Job3x3& job, int s, int unit)
{
    Strip3x3State& state = *job.States[size_t(s) % job.StateCount];
    if (unit == 0)
        state.Base = state.Held = state.Written = 0;
    const int need = job.Need(s, unit);
    // Rows no longer needed leave the columns (the columns hold every row the
    // filtering or the writing of this unit uses).
    if (need - state.Base + Front + 2 * Block3 > ColumnRows) {
        const int keep = std::max(state.Base, (state.Written - Block3) / Block3 * Block3);
        for (auto& column : state.Columns)
            std::memmove(column + Front, column + Front + (keep - state.Base),
                         sizeof(uint32_t) * size_t(state.Held - keep));
        state.Base = keep;
    }
    const int written = job.Written(s, unit);
    TurnInRows(job, s, state, need);
    FilterTile(job, s, state, unit);
    TurnOutRows(job, s, state, written);
    job.Through[size_t(s)].Value.store(written, std::memory_order_release);
    if (unit == job.Units(s) - 1) {
        job.Finished[size_t(s)].Value.store(1, std::memory_order_release);
        job.Pipe->Raise(job.C0(s) - 1 + job.Count(s));
    }
}

} // namespace druvik::median::DRUVIK_SIMD_NAMESPACE
