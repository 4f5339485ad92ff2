#include "MedianFilter.h"

#include "core/Colors.h"
#include "image/Parallel.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

// The vector helpers below are inlined into the kernels built for each
// instruction set; their own calling convention never matters.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace druvik::median {

namespace {

// ---------------------------------------------------------------------------
// Vectors of 16 lanes, and what both kernels do with them.
#define DRUVIK_INLINE inline __attribute__((always_inline))

typedef uint32_t Lanes __attribute__((vector_size(64)));
typedef int32_t LaneInts __attribute__((vector_size(64)));
constexpr int kLanes = 16;

template <class V = Lanes>
DRUVIK_INLINE V Load(const uint32_t* p)
{
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class V>
DRUVIK_INLINE void Put(uint32_t* p, V v)
{
    std::memcpy(p, &v, sizeof v);
}

template <class V>
DRUVIK_INLINE V Min(V a, V b)
{
    return a < b ? a : b;
}

template <class V>
DRUVIK_INLINE V Max(V a, V b)
{
    return a < b ? b : a;
}

// The smallest of the lanes, by halving.
DRUVIK_INLINE uint32_t Smallest(Lanes a)
{
    a = Min(a, __builtin_shuffle(a, LaneInts{8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7}));
    a = Min(a, __builtin_shuffle(a, LaneInts{4, 5, 6, 7, 0, 1, 2, 3, 12, 13, 14, 15, 8, 9, 10, 11}));
    a = Min(a, __builtin_shuffle(a, LaneInts{2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13}));
    a = Min(a, __builtin_shuffle(a, LaneInts{1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14}));
    return a[0];
}

// ---------------------------------------------------------------------------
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

constexpr int kStrip3 = 64;       // window columns per strip
constexpr int kBlock3 = 16;       // rows held and written in blocks of 16 (whole vectors of any width);
                                  // also the values in a cache line
constexpr int kTile3 = 64;        // rows per unit of work
constexpr int kFront = kBlock3;   // room above the first row held
constexpr int kColumnRows = 1024; // rows a column holds
constexpr int kColumnStride = kColumnRows + kBlock3; // padded: the columns start in different cache sets

// The 3 x 3 kernel in vectors of N lanes: 16 with AVX-512, 8 with AVX2, 4 on
// any other processor.
template <int N>
struct Width;

template <>
struct Width<16> {
    typedef uint32_t V __attribute__((vector_size(64)));
    typedef int32_t Ints __attribute__((vector_size(64)));
    typedef uint8_t Bytes __attribute__((vector_size(64)));
};

template <>
struct Width<8> {
    typedef uint32_t V __attribute__((vector_size(32)));
    typedef int32_t Ints __attribute__((vector_size(32)));
    typedef uint8_t Bytes __attribute__((vector_size(32)));
};

template <>
struct Width<4> {
    typedef uint32_t V __attribute__((vector_size(16)));
    typedef int32_t Ints __attribute__((vector_size(16)));
    typedef uint8_t Bytes __attribute__((vector_size(16)));
};

template <int N, size_t... I>
constexpr typename Width<N>::Ints LaneNumbers(std::index_sequence<I...>)
{
    return typename Width<N>::Ints{int(I)...};
}

// The bytes of each lane in reverse order.
template <int N, size_t... I>
constexpr typename Width<N>::Bytes SwapMask(std::index_sequence<I...>)
{
    return typename Width<N>::Bytes{uint8_t((I & ~size_t(3)) + 3 - (I & 3))...};
}

// PixelToColor and ColorToPixel (without the opaque alpha) on N values: the
// same byte swap and shift.
template <int N>
DRUVIK_INLINE typename Width<N>::V SwapAndShift(typename Width<N>::V v)
{
    using W = Width<N>;
    constexpr typename W::Bytes swap = SwapMask<N>(std::make_index_sequence<4 * N>());
    return typename W::V(__builtin_shuffle(typename W::Bytes(v), swap)) >> 8;
}

template <int N>
DRUVIK_INLINE typename Width<N>::V ToColors(typename Width<N>::V pixels)
{
    return SwapAndShift<N>(pixels);
}

template <int N>
DRUVIK_INLINE typename Width<N>::V ToPixels(typename Width<N>::V colors)
{
    return SwapAndShift<N>(colors) | 0xFF000000u;
}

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

// Lanes moved D places up (lane i takes lane i - D), the first D lanes filled.
template <int N, int D, size_t... I>
constexpr typename Width<N>::Ints UpMask(std::index_sequence<I...>)
{
    return typename Width<N>::Ints{int(I) + N - D...};
}

template <int N, int D>
DRUVIK_INLINE typename Width<N>::V Up(typename Width<N>::V v, typename Width<N>::V fill)
{
    return __builtin_shuffle(fill, v, UpMask<N, D>(std::make_index_sequence<N>()));
}

// Lane i of both results: the clamp of lanes i - D + 1 .. i applied after the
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
// diagonal of ever smaller 2B x 2B blocks.
template <int N, int B, size_t... I>
constexpr typename Width<N>::Ints KeepMask(std::index_sequence<I...>)
{
    return typename Width<N>::Ints{((int(I) & B) ? int(I) + N - B : int(I))...};
}

template <int N, int B, size_t... I>
constexpr typename Width<N>::Ints TakeMask(std::index_sequence<I...>)
{
    return typename Width<N>::Ints{((int(I) & B) ? int(I) + N : int(I) + B)...};
}

template <int N, int B>
DRUVIK_INLINE void SwapBlocks(typename Width<N>::V (&v)[N])
{
    if constexpr (B > 0) {
        constexpr typename Width<N>::Ints keep = KeepMask<N, B>(std::make_index_sequence<N>());
        constexpr typename Width<N>::Ints take = TakeMask<N, B>(std::make_index_sequence<N>());
#pragma GCC unroll 16
        for (int i = 0; i < N; ++i)
            if ((i & B) == 0) {
                const typename Width<N>::V a = v[i], b = v[i + B];
                v[i] = __builtin_shuffle(a, b, keep);
                v[i + B] = __builtin_shuffle(a, b, take);
            }
        SwapBlocks<N, B / 2>(v);
    }
}

template <int N>
DRUVIK_INLINE void Transpose(typename Width<N>::V (&v)[N])
{
    SwapBlocks<N, N / 2>(v);
}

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
            const V valid = V(LaneNumbers<N>(std::make_index_sequence<N>())) <= unsigned(rows - i);
            f = (f & valid) | (u0 & ~valid);
        }
        Put(own + i, f);
        carry = __builtin_shuffle(f, typename Width<N>::Ints{} + (N - 1));
    }
}

// What a strip carries from one of its units to the next.
struct Strip3x3State {
    int Base = 0;       // the picture row at position kFront of the columns
    int Held = 0;       // rows Base .. Held - 1 are in the columns
    int Written = 0;    // rows of the result written
    alignas(64) uint32_t Columns[kStrip3 + 2][kColumnStride]; // the left column, the strip's, the right one

    // Row y of column m.
    uint32_t* At(int m, int y) { return Columns[m] + kFront + (y - Base); }
};

struct Job3x3 {
    const uint32_t* Source;
    ptrdiff_t SourceStride;
    uint32_t* Result;
    ptrdiff_t ResultStride;
    int W, H;
    int Offset; // strip s starts at column s x kStrip3 - Offset (the first at 1)
    std::unique_ptr<parallel::Counter[]> Through; // rows of each strip's result written
    std::unique_ptr<parallel::Counter[]> Finished; // 1 once a strip's last unit has run
    std::vector<std::unique_ptr<Strip3x3State>> States; // strip s uses state s mod their number
    parallel::Pipeline* Pipe;
    int Width; // lanes per vector

    int C0(int s) const { return std::max(s * kStrip3 - Offset, 1); }
    int Count(int s) const { return std::min((s + 1) * kStrip3 - Offset, W - 1) - C0(s); }
    int Units(int s) const { return std::max((H - 2 + Count(s) - 1 + kTile3 - 1) / kTile3, 1); }

    // The last row of column j of strip s filtered by unit k.
    int End(int s, int k, int j) const { return k >= Units(s) - 1 ? H - 2 : std::min(H - 2, (k + 1) * kTile3 - j); }

    // The rows unit k needs in the columns: its first column reads a row below
    // the last it filters; the rows are turned in blocks of 16 (a whole number
    // of vectors of any width).
    int Need(int s, int k) const
    {
        return k >= Units(s) - 1 ? H : std::min(H, (End(s, k, 0) + 2 + kBlock3 - 1) / kBlock3 * kBlock3);
    }

    // The rows of the result written after unit k: those all columns have filtered.
    int Written(int s, int k) const { return k >= Units(s) - 1 ? H : (End(s, k, Count(s) - 1) + 1) / kBlock3 * kBlock3; }

    // A unit reads the left column, as the strip before writes it, down to the
    // rows it needs; the first unit of a strip also needs the state the strip
    // shares with one that ended.
    bool Ready(int s, int unit) const
    {
        const size_t shares = States.size();
        if (unit == 0 && size_t(s) >= shares && !Finished[size_t(s) - shares].Value.load(std::memory_order_acquire))
            return false;
        return s == 0 || Through[size_t(s - 1)].Value.load(std::memory_order_acquire) >= Need(s, unit);
    }
};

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
            for (int x = c0 - 1; x <= c0 + count; x += kBlock3)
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
            for (int x = c0; x < c0 + count; x += kBlock3)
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

// The three steps of a unit, built for each width with its instruction set.
#define DRUVIK_STEPS(N, TARGET)                                                                     \
    TARGET void TurnIn##N(const Job3x3& job, int s, Strip3x3State& state, int need)               \
    {                                                                                               \
        TurnIn<N>(job, s, state, need);                                                             \
    }                                                                                               \
    TARGET void FilterColumns##N(const Job3x3& job, int s, Strip3x3State& state, int unit)        \
    {                                                                                               \
        FilterColumns<N>(job, s, state, unit);                                                      \
    }                                                                                               \
    TARGET void TurnOut##N(const Job3x3& job, int s, Strip3x3State& state, int written)           \
    {                                                                                               \
        TurnOut<N>(job, s, state, written);                                                         \
    }

DRUVIK_STEPS(16, __attribute__((target("arch=x86-64-v4"))))
DRUVIK_STEPS(8, __attribute__((target("avx2"))))
DRUVIK_STEPS(4, )
#undef DRUVIK_STEPS

// The widest vectors the processor has (AVX-512 with its byte and 32-bit
// shuffles; AVX2), at most `most`.
int VectorWidth(int most)
{
    static const int widest = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                                      __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq") &&
                                      __builtin_cpu_supports("avx512cd") && __builtin_cpu_supports("avx2")
                                  ? 16
                              : __builtin_cpu_supports("avx2") ? 8
                                                               : 4;
    return most >= 16 ? widest : most >= 8 ? std::min(widest, 8) : 4;
}

// One unit of a strip: the picture's rows it needs are turned into the columns,
// every column filters its rows of the tile, and the rows all columns have
// finished are turned back into the result.
void Strip3x3(const Job3x3& job, int s, int unit)
{
    Strip3x3State& state = *job.States[size_t(s) % job.States.size()];
    if (unit == 0)
        state.Base = state.Held = state.Written = 0;
    const int need = job.Need(s, unit);
    // Rows no longer needed leave the columns (the columns hold every row the
    // filtering or the writing of this unit uses).
    if (need - state.Base + kFront + 2 * kBlock3 > kColumnRows) {
        const int keep = std::max(state.Base, (state.Written - kBlock3) / kBlock3 * kBlock3);
        for (auto& column : state.Columns)
            std::memmove(column + kFront, column + kFront + (keep - state.Base),
                         sizeof(uint32_t) * size_t(state.Held - keep));
        state.Base = keep;
    }
    const int written = job.Written(s, unit);
    switch (job.Width) {
    case 16:
        TurnIn16(job, s, state, need);
        FilterColumns16(job, s, state, unit);
        TurnOut16(job, s, state, written);
        break;
    case 8:
        TurnIn8(job, s, state, need);
        FilterColumns8(job, s, state, unit);
        TurnOut8(job, s, state, written);
        break;
    default:
        TurnIn4(job, s, state, need);
        FilterColumns4(job, s, state, unit);
        TurnOut4(job, s, state, written);
    }
    job.Through[size_t(s)].Value.store(written, std::memory_order_release);
    if (unit == job.Units(s) - 1) {
        job.Finished[size_t(s)].Value.store(1, std::memory_order_release);
        job.Pipe->Raise(job.C0(s) - 1 + job.Count(s));
    }
}

// ---------------------------------------------------------------------------
// Any window: counts of the window's values by their upper 16 bits. All of it
// is inlined into one function built for each instruction set.

constexpr int kKeys = 1 << 16;

struct Bin {
    uint32_t Squares; // sum of the squares of the low bytes
    uint16_t Sum;     // sum of the low bytes (at most 100 x 255)
    uint8_t Count;
    uint8_t Unused;
};

// Ceil(65536 / c): (c * v * kInverse[c]) >> 16 is v for v < 256 and c <= 100.
constexpr auto kInverse = [] {
    std::array<uint32_t, 101> inverse{};
    for (uint32_t c = 1; c <= 100; ++c)
        inverse[c] = (65536 + c - 1) / c;
    return inverse;
}();

// The window's values counted by key (value >> 8), with bitmaps of the keys
// present, and the key holding the median kept between windows together with
// the number of values below it: the median moves little from one window to
// the next, and an empty stretch of keys is crossed in one step. Within a key
// the low bytes are known from their sum when the key holds one value or equal
// values (the sum of squares tells); otherwise the window's own values are
// looked through.
class alignas(64) KeyWindow {
public:
    KeyWindow() : FBins(kKeys) {}

    DRUVIK_INLINE void Add(uint32_t v)
    {
        const uint32_t k = v >> 8, low = v & 255;
        Bin& b = FBins[k];
        ++b.Count;
        Mark(k);
        b.Sum = uint16_t(b.Sum + low);
        b.Squares += low * low;
        FBelow += int(k) < FKey;
    }

    DRUVIK_INLINE void Remove(uint32_t v)
    {
        const uint32_t k = v >> 8, low = v & 255;
        Bin& b = FBins[k];
        Unmark(k, --b.Count == 0);
        b.Sum = uint16_t(b.Sum - low);
        b.Squares -= low * low;
        FBelow -= int(k) < FKey;
    }

    // The value at position m (from 0) of the window in ascending order; values
    // holds the window's n values.
    DRUVIK_INLINE uint32_t Select(int m, const uint32_t* values, int n)
    {
        while (FBelow > m) {
            FKey = Previous(FKey);
            FBelow -= FBins[size_t(FKey)].Count;
        }
        while (FBelow + FBins[size_t(FKey)].Count <= m) {
            FBelow += FBins[size_t(FKey)].Count;
            FKey = Next(FKey);
        }
        const Bin& b = FBins[size_t(FKey)];
        const uint32_t high = uint32_t(FKey) << 8;
        if (b.Count == 1)
            return high | b.Sum;
        if (uint32_t(b.Count) * b.Squares == uint32_t(b.Sum) * b.Sum)
            return high | ((uint32_t(b.Sum) * kInverse[b.Count]) >> 16);
        return high | LowAt(m - FBelow, values, n);
    }

private:
    // The low byte at position rank (from 0) among the window's values with the
    // median's key, in ascending order: the values are looked through in vectors
    // (values holds at least n rounded up to whole vectors, padded with values of
    // no key), taking the smallest low byte left and its repeats each time.
    DRUVIK_INLINE uint32_t LowAt(int rank, const uint32_t* values, int n) const
    {
        constexpr int vectors = (100 + kLanes - 1) / kLanes;
        Lanes lows[vectors];
        const int used = (n + kLanes - 1) / kLanes;
        for (int v = 0; v < used; ++v) {
            const Lanes x = Load(values + v * kLanes);
            const Lanes same = Lanes((x >> 8) == uint32_t(FKey));
            lows[v] = ((x & 255u) & same) | (~same & 256u);
        }
        for (;;) {
            Lanes least = lows[0];
            for (int v = 1; v < used; ++v)
                least = Min(least, lows[v]);
            const uint32_t smallest = Smallest(least);
            Lanes hits = {};
            for (int v = 0; v < used; ++v) {
                const Lanes hit = Lanes(lows[v] == smallest);
                hits += hit & 1u;
                lows[v] |= hit & 256u;
            }
            int repeats = 0;
            for (int k = 0; k < kLanes; ++k)
                repeats += int(hits[k]);
            if (rank < repeats)
                return smallest;
            rank -= repeats;
        }
    }

    // Without branches: whether a key comes or goes is not predictable. The
    // words in use are told by a byte each, so that neighbouring keys do not
    // queue on one summary word.
    DRUVIK_INLINE void Mark(uint32_t k)
    {
        FWords[k >> 6] |= uint64_t(1) << (k & 63);
        FUsed[k >> 6] = 1;
    }

    DRUVIK_INLINE void Unmark(uint32_t k, bool gone)
    {
        FUsed[k >> 6] = (FWords[k >> 6] &= ~(uint64_t(gone) << (k & 63))) != 0;
    }

    // The first word in use after word (the window holds one).
    DRUVIK_INLINE int NextWord(int word) const
    {
        for (int at = word + 1;; at += 8) {
            uint64_t bytes;
            std::memcpy(&bytes, FUsed + at, sizeof bytes);
            if (bytes)
                return at + std::countr_zero(bytes) / 8;
        }
    }

    // The last word in use before word (the window holds one).
    DRUVIK_INLINE int PreviousWord(int word) const
    {
        for (int at = word - 8;; at -= 8) {
            uint64_t bytes;
            std::memcpy(&bytes, FUsed + at, sizeof bytes); // FUsed has 8 spare bytes before word 0
            if (bytes)
                return at + 7 - std::countl_zero(bytes) / 8;
        }
    }

    // The first key present above k (the window holds one).
    DRUVIK_INLINE int Next(int k) const
    {
        const int from = k + 1;
        int word = from >> 6;
        if (const uint64_t bits = FWords[size_t(word)] & (~uint64_t(0) << (from & 63)))
            return word * 64 + std::countr_zero(bits);
        word = NextWord(word);
        return word * 64 + std::countr_zero(FWords[size_t(word)]);
    }

    // The last key present below k (the window holds one).
    DRUVIK_INLINE int Previous(int k) const
    {
        const int from = k - 1;
        int word = from >> 6;
        if (const uint64_t bits = FWords[size_t(word)] & (~uint64_t(0) >> (63 - (from & 63))))
            return word * 64 + 63 - std::countl_zero(bits);
        word = PreviousWord(word);
        return word * 64 + 63 - std::countl_zero(FWords[size_t(word)]);
    }

    std::vector<Bin> FBins;
    uint64_t FWords[kKeys / 64] = {};
    uint8_t FUsedBytes[8 + kKeys / 64 + 8] = {}; // a byte per word, with 8 spare on each side
    uint8_t* const FUsed = FUsedBytes + 8;
    alignas(64) int FKey = 0; // the key that held the last median
    int FBelow = 0;           // values in the window with a smaller key
};

struct JobInPlace {
    uint32_t* Colors;
    ptrdiff_t Stride;
    int SizeX, SizeY, Columns, Rows; // window columns and rows of windows
    int Lag;                         // rows each window column stays behind the one to its left
    int Strip, Tile;
    std::unique_ptr<parallel::Counter[]> Through; // windows done in each strip's last column
    parallel::Pipeline* Pipe;

    // Window column x0 from window row begin to end (exclusive): the window is
    // filled afresh at begin and slides down one row at a time; its values are
    // kept as read (ring, one row of SizeX values per window row) so that
    // leaving values are taken from the window as it was built.
    DRUVIK_INLINE void Column(int x0, int begin, int end, KeyWindow& window, uint32_t* ring) const
    {
        const int sx = SizeX, sy = SizeY, cx = sx / 2, cy = sy / 2, n = sx * sy, middle = n / 2;
        uint32_t* base = Colors + x0;
        for (int y = 0; y < sy; ++y)
            for (int x = 0; x < sx; ++x) {
                const uint32_t v = base[(begin + y) * Stride + x];
                ring[y * sx + x] = v;
                window.Add(v);
            }
        int top = 0; // the ring row holding the window's top row
        for (int y0 = begin; y0 < end; ++y0) {
            if (y0 > begin) {
                uint32_t* row = ring + top * sx;
                const uint32_t* entering = base + (y0 + sy - 1) * Stride;
                for (int x = 0; x < sx; ++x) {
                    window.Remove(row[x]);
                    row[x] = entering[x];
                    window.Add(row[x]);
                }
                top = top + 1 == sy ? 0 : top + 1;
            }
            const uint32_t median = window.Select(middle, ring, n);
            const int centreRow = top + cy < sy ? top + cy : top + cy - sy;
            uint32_t& centre = ring[centreRow * sx + cx];
            if (centre != median) {
                window.Remove(centre);
                window.Add(median);
                centre = median;
                base[(y0 + cy) * Stride + cx] = median;
            }
        }
        for (int i = 0; i < n; ++i)
            window.Remove(ring[i]);
    }

    int Count(int s) const { return std::min(Strip, Columns - s * Strip); }
    int Tiles(int s) const { return (Rows + (Count(s) - 1) * Lag + Tile - 1) / Tile; }

    // Tile `tile` of strip s may start once the strip before has done what its
    // first column reads.
    bool Ready(int s, int tile) const
    {
        const int end = std::min((tile + 1) * Tile, Rows);
        return s == 0 || Through[size_t(s - 1)].Value.load(std::memory_order_acquire) >= std::min(end + Lag, Rows);
    }

    DRUVIK_INLINE void RunTile(int s, int tile, KeyWindow& window, uint32_t* ring) const
    {
        const int first = s * Strip, count = Count(s);
        for (int j = 0; j < count; ++j) {
            const int begin = std::max(tile * Tile - j * Lag, 0);
            const int end = std::min((tile + 1) * Tile - j * Lag, Rows);
            if (begin >= end)
                continue;
            if (j == 0 && s > 0)
                parallel::WaitFor(Through[size_t(s - 1)].Value, std::min(end + Lag, Rows));
            Column(first + j, begin, end, window, ring);
        }
        const int lastEnd = std::clamp((tile + 1) * Tile - (count - 1) * Lag, 0, Rows);
        Through[size_t(s)].Value.store(lastEnd, std::memory_order_release);
        // Columns whose last window lies in this tile are finished.
        int done = 0;
        while (done < count && (tile + 1) * Tile - done * Lag >= Rows)
            ++done;
        if (done > 0)
            Pipe->Raise(first + done);
    }
};

__attribute__((target_clones("avx512f", "avx2", "default"))) void RunTile(const JobInPlace& job, int s, int tile,
                                                                        KeyWindow& window, uint32_t* ring)
{
    job.RunTile(s, tile, window, ring);
}

// Each worker's own window and ring, in cache lines of their own: a line that
// two cores write into passes between them at every write.
struct alignas(64) Worker {
    KeyWindow Window;
    // Padded to whole vectors with values of no key (see LowAt).
    alignas(64) uint32_t Ring[(100 + kLanes - 1) / kLanes * kLanes];
};

// Working memory kept from one filter to the next, up to `most` pieces: memory
// fresh from the system costs a page fault for every 4 KB of it at its first
// use, which for these pieces takes longer than filtering a picture of
// millions of pixels.
template <class T>
class Kept {
public:
    static std::vector<std::unique_ptr<T>> Take(size_t n)
    {
        std::vector<std::unique_ptr<T>> pieces;
        {
            std::lock_guard lock(FMutex);
            while (pieces.size() < n && !FFree.empty()) {
                pieces.push_back(std::move(FFree.back()));
                FFree.pop_back();
            }
        }
        while (pieces.size() < n)
            pieces.push_back(std::make_unique<T>());
        return pieces;
    }

    static void Release()
    {
        std::vector<std::unique_ptr<T>> gone;
        std::lock_guard lock(FMutex);
        gone.swap(FFree);
    }

    static void Give(std::vector<std::unique_ptr<T>>& pieces, size_t most)
    {
        std::lock_guard lock(FMutex);
        for (auto& piece : pieces)
            if (FFree.size() < most)
                FFree.push_back(std::move(piece));
        pieces.clear();
    }

private:
    static inline std::mutex FMutex;
    static inline std::vector<std::unique_ptr<T>> FFree;
};

} // namespace

void Filter3x3(const QImage& Source, QImage& Result, int Threads, const ColumnsDone& Done, int Lanes)
{
    const int w = Source.width(), h = Source.height();
    // Strips write whole cache lines of the result where its rows allow, so that
    // no two cores write into one line.
    const int offset = int((reinterpret_cast<uintptr_t>(Result.constBits()) / 4) % 16);
    const int columns = w - 2, strips = (w - 1 + offset + kStrip3 - 1) / kStrip3;
    parallel::Pipeline pipe(strips, Threads, columns);
    Job3x3 job{reinterpret_cast<const uint32_t*>(Source.constBits()),
               ptrdiff_t(Source.bytesPerLine() / 4),
               reinterpret_cast<uint32_t*>(Result.bits()),
               ptrdiff_t(Result.bytesPerLine() / 4),
               w,
               h,
               offset,
               std::make_unique<parallel::Counter[]>(size_t(strips)),
               std::make_unique<parallel::Counter[]>(size_t(strips)),
               {},
               &pipe,
               VectorWidth(Lanes)};
    // Strips at work at once, at most: one per thread and a few waiting their turn.
    job.States = Kept<Strip3x3State>::Take(size_t(std::min(strips, std::max(Threads, 1) + 3)));
    pipe.Run([&job](int s) { return job.Units(s); }, [&job](int s, int unit) { return job.Ready(s, unit); },
             [&job](int s, int unit, int) { Strip3x3(job, s, unit); }, Done);
    Kept<Strip3x3State>::Give(job.States, size_t(parallel::Workers() + 3));
}

void FilterInPlace(uint32_t* Colors, int W, int H, ptrdiff_t Stride, int SizeX, int SizeY, int Threads,
                   const ColumnsDone& Done, int Strip, int Tile)
{
    const int cy = SizeY / 2;
    const int columns = W - SizeX + 1;
    Strip = std::max(Strip, 1);
    const int strips = (columns + Strip - 1) / Strip;
    parallel::Pipeline pipe(strips, Threads, columns);
    // A window column may read a row once the column to its left has written
    // every window that row's values enter (SizeY - 1 - cy rows further down) and
    // may write a row once the column to its left no longer reads it (cy rows).
    JobInPlace job{Colors,     Stride, SizeX, SizeY, columns, H - SizeY + 1, std::max(cy, SizeY - 1 - cy),
                   Strip,      std::max(Tile, 1),
                   std::make_unique<parallel::Counter[]>(size_t(strips)), &pipe};
    // Each worker's window is empty again after every window column; its ring's
    // padding is set afresh, as a larger window before may have filled it.
    std::vector<std::unique_ptr<Worker>> own = Kept<Worker>::Take(size_t(std::clamp(Threads, 1, strips)));
    for (auto& w : own)
        std::fill(std::begin(w->Ring), std::end(w->Ring), 0xFFFFFFFFu);
    // The strip's window columns advance a tile of rows at a time, column j of the
    // strip Lag x j rows behind its first column.
    pipe.Run([&](int s) { return job.Tiles(s); }, [&](int s, int tile) { return job.Ready(s, tile); },
             [&](int s, int tile, int worker) {
                 RunTile(job, s, tile, own[size_t(worker)]->Window, own[size_t(worker)]->Ring);
             },
             Done);
    Kept<Worker>::Give(own, size_t(parallel::Workers()));
}

void ReleaseKept()
{
    Kept<Strip3x3State>::Release();
    Kept<Worker>::Release();
}

} // namespace druvik::median
