#include "MedianFilter.h"

#include "core/Colors.h"
#include "image/Parallel.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#include <memory>
#include <vector>

// The vector helpers below are inlined into the kernels built for each
// instruction set; their own calling convention never matters.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace druvik::median {

namespace {

// ---------------------------------------------------------------------------
// The 3 x 3 window, 64 window columns at a time in vector lanes.
//
// The median at (c, r) needs column c - 1 finished through row r + 1, column c
// through row r - 1 and the unfiltered values of column c from row r and of
// column c + 1. Lane i (column c0 - 1 + i) therefore works two rows behind lane
// i - 1: at step t it takes row t - 2i. A strip keeps its columns in "skewed
// rows", skewed row t holding row t - 2i of lane i, so that one step reads and
// writes whole skewed rows: the own column's rows r and r + 1 come from skewed
// rows t and t + 1, the right column's three from t + 1 .. t + 3 one lane to the
// right; the values filtered at the last three steps (the left column's three,
// one lane to the left, and the own column's row r - 1) stay in registers. The
// skewed rows live in a ring.

typedef uint32_t Lanes __attribute__((vector_size(64)));
typedef int32_t LaneInts __attribute__((vector_size(64)));
constexpr int kLanes = 16;
constexpr int kStrip3 = 64;                 // window columns per strip
constexpr int kVectors = kStrip3 / kLanes;  // vectors per skewed row
constexpr int kRowValues = kStrip3 + kLanes; // the strip, its two neighbours, padding
constexpr int kBatch = 16; // rows of the left column taken at once
constexpr int kAhead = 24; // rows fetched ahead of their reading or writing
constexpr int kSegment = 64; // steps of a strip run as one unit of work
constexpr int kRing = 512; // more than the 4 x kStrip3 + 7 skewed rows a strip works on at once

constexpr LaneInts kLaneNumbers = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

inline Lanes Load(const uint32_t* p)
{
    Lanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void Put(uint32_t* p, Lanes v)
{
    std::memcpy(p, &v, sizeof v);
}

inline Lanes Min(Lanes a, Lanes b)
{
    return a < b ? a : b;
}

inline Lanes Max(Lanes a, Lanes b)
{
    return a < b ? b : a;
}

// The smallest of the lanes, by halving.
inline uint32_t Smallest(Lanes a)
{
    a = Min(a, __builtin_shuffle(a, LaneInts{8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7}));
    a = Min(a, __builtin_shuffle(a, LaneInts{4, 5, 6, 7, 0, 1, 2, 3, 12, 13, 14, 15, 8, 9, 10, 11}));
    a = Min(a, __builtin_shuffle(a, LaneInts{2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13}));
    a = Min(a, __builtin_shuffle(a, LaneInts{1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14}));
    return a[0];
}

inline Lanes Median3(Lanes a, Lanes b, Lanes c)
{
    return Max(Min(a, b), Min(Max(a, b), c));
}

struct Sorted3 {
    Lanes Low, Mid, High;
};

inline Sorted3 Sort3(Lanes a, Lanes b, Lanes c)
{
    const Lanes low = Min(a, b), high = Max(a, b);
    const Lanes t = Max(low, c);
    return {Min(low, c), Min(high, t), Max(high, t)};
}

// Lane i of picture row y lies in skewed row y + 2i: a diagonal through the
// ring, one row and one value further at each lane, that crosses the ring's end
// at most once. Reading puts pixels[from..to] into it as colours, writing takes
// the colours back out as opaque pixels; one value at a time (as vectors these
// would be put together through memory, far slower).
template <bool Reading>
__attribute__((noinline, optimize("no-tree-vectorize"))) void Diagonal(uint32_t (*ring)[kRowValues], int y, int from,
                                                                       int to, uint32_t* pixels)
{
    constexpr int step = kRowValues * 2 + 1;
    const int wrap = std::clamp((kRing - (y & (kRing - 1)) + 1) / 2, from, to + 1);
    uint32_t* at = &ring[(y + 2 * from) & (kRing - 1)][from];
#pragma GCC unroll 8
    for (int i = from; i < wrap; ++i, at += step)
        Reading ? *at = PixelToColor(pixels[i]) : pixels[i] = ColorToPixel(*at);
    at = &ring[(y + 2 * wrap) & (kRing - 1)][wrap];
#pragma GCC unroll 8
    for (int i = wrap; i <= to; ++i, at += step)
        Reading ? *at = PixelToColor(pixels[i]) : pixels[i] = ColorToPixel(*at);
}

// What a strip carries from one of its units to the next: the skewed rows, the
// lanes' values at the last three steps and the rows of the left column held.
struct Strip3x3State {
    Lanes Back1[kVectors], Back2[kVectors], Back3[kVectors];
    uint32_t Left[kBatch];
    int LeftFrom, LeftTo;
    uint32_t Ring[kRing][kRowValues];
};

struct Job3x3 {
    const uint32_t* Source;
    ptrdiff_t SourceStride;
    uint32_t* Result;
    ptrdiff_t ResultStride;
    int W, H;
    int Offset; // strip s starts at column s x kStrip3 - Offset (the first at 1)
    std::unique_ptr<parallel::Counter[]> Through; // rows of each strip's last column written
    std::unique_ptr<parallel::Counter[]> Finished; // 1 once a strip's last unit has run
    std::vector<std::unique_ptr<Strip3x3State>> States; // strip s uses state s mod their number
    parallel::Pipeline* Pipe;

    int C0(int s) const { return std::max(s * kStrip3 - Offset, 1); }
    int LaneCount(int s) const { return std::min((s + 1) * kStrip3 - Offset, W - 1) - C0(s); }
    int Last(int s) const { return H - 1 + 2 * LaneCount(s); } // the step that filters the last lane's last row
    int Units(int s) const { return Last(s) / kSegment + 1; }

    // A unit reads the left column up to the end of the batch holding row t + 3
    // of its last step; the first unit of a strip also needs the state the strip
    // shares with one that ended.
    bool Ready(int s, int unit) const
    {
        const size_t shares = States.size();
        if (unit == 0 && size_t(s) >= shares && !Finished[size_t(s) - shares].Value.load(std::memory_order_acquire))
            return false;
        if (s == 0)
            return true;
        const int t = std::min((unit + 1) * kSegment - 1, Last(s)) + 3;
        const int need = std::min((t / kBatch + 1) * kBatch, H);
        return Through[size_t(s - 1)].Value.load(std::memory_order_acquire) >= need;
    }
};

// Lane v x kLanes + k + 1 of two vectors: element 15 of a, then b's 0..14 (the
// values one lane to the left).
inline Lanes ShiftIn(Lanes a, Lanes b)
{
    return __builtin_shuffle(a, b, LaneInts{15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30});
}

// One unit of a strip. Each picture row of the strip's columns (and of the one
// on each side) is read once, as colours, straight into its place in the skewed
// rows, three steps before the first lane needs it; a result row is gathered
// from them once the last lane has filtered it. The picture is touched a row at
// a time. The medians of the last three steps stay in registers, where the next
// steps take them from.
__attribute__((target_clones("avx512f", "avx2", "default"))) void Strip3x3(const Job3x3& job, int s, int unit)
{
    Strip3x3State& state = *job.States[size_t(s) % job.States.size()];
    auto& ring = state.Ring;
    const int H = job.H;
    const int c0 = job.C0(s);
    const int lanes = job.LaneCount(s);
    // The column left of the strip: unfiltered at the picture's edge, else the
    // last column of the strip before, as it writes it. It comes from another
    // core when the strip before runs there: it is taken kBatch rows at a time,
    // once they are all written.
    const uint32_t* leftSource = s == 0 ? job.Source : job.Result;
    const ptrdiff_t leftStride = s == 0 ? job.SourceStride : job.ResultStride;
    uint32_t* left = state.Left;
    int& leftFrom = state.LeftFrom;
    int& leftTo = state.LeftTo; // the rows held in left
    auto read = [&](int y) {
        if (y >= leftTo) {
            leftFrom = y;
            leftTo = std::min(y + kBatch, H);
            if (s > 0)
                parallel::WaitFor(job.Through[size_t(s - 1)].Value, leftTo);
            for (int r = leftFrom; r < leftTo; ++r)
                left[r - leftFrom] = leftSource[r * leftStride + c0 - 1];
        }
        const uint32_t* in = job.Source + y * job.SourceStride + c0 - 1;
        // Rows lie far apart: the ones needed soon are fetched ahead.
        if (y + kAhead < H)
            for (int i = 0; i <= lanes + 1; i += 16)
                __builtin_prefetch(in + kAhead * job.SourceStride + i);
        ring[y & (kRing - 1)][0] = PixelToColor(left[y - leftFrom]);
        Diagonal<true>(ring, y, 1, lanes + 1, const_cast<uint32_t*>(in));
        // The first and last columns have no window: the strips beside them copy them.
        if (s == 0)
            job.Result[y * job.ResultStride] = ColorToPixel(PixelToColor(in[0]));
        if (c0 + lanes == job.W - 1)
            job.Result[y * job.ResultStride + job.W - 1] = ColorToPixel(PixelToColor(in[lanes + 1]));
    };
    auto write = [&](int y) {
        uint32_t* out = job.Result + y * job.ResultStride + c0 - 1;
        if (y + kAhead < H)
            for (int i = 0; i <= lanes; i += 16)
                __builtin_prefetch(out + kAhead * job.ResultStride + i, 1);
        Diagonal<false>(ring, y, 1, lanes, out);
    };
    // The lanes' values at the last three steps (1, 2, 3 steps back).
    Lanes back1[kVectors], back2[kVectors], back3[kVectors];
    if (unit == 0) {
        leftFrom = leftTo = 0;
        for (int y = 0; y < 3 && y < H; ++y)
            read(y);
        for (int v = 0; v < kVectors; ++v)
            back1[v] = back2[v] = back3[v] = Lanes{};
    } else {
        for (int v = 0; v < kVectors; ++v)
            back1[v] = state.Back1[v], back2[v] = state.Back2[v], back3[v] = state.Back3[v];
    }
    const int last = job.Last(s);
    std::atomic<int>& through = job.Through[size_t(s)].Value;
    const int from = unit * kSegment, to = std::min(from + kSegment - 1, last);
    for (int t = from; t <= to; ++t) {
        if (t + 3 < H)
            read(t + 3);
        uint32_t* r0 = ring[t & (kRing - 1)];
        const uint32_t* n1 = ring[(t + 1) & (kRing - 1)];
        const uint32_t* n2 = ring[(t + 2) & (kRing - 1)];
        const uint32_t* n3 = ring[(t + 3) & (kRing - 1)];
        // Lane i has a window at step t when 1 <= t - 2i <= H - 2, and i <= lanes.
        const int first = std::max(t - H + 3, 0) / 2, end = std::min((t - 1) / 2, lanes);
        // The column left of lane 1 at the last three steps.
        Lanes edge1 = Lanes{} + ring[(t - 1) & (kRing - 1)][0], edge2 = Lanes{} + ring[(t - 2) & (kRing - 1)][0],
              edge3 = Lanes{} + ring[(t - 3) & (kRing - 1)][0];
        for (int v = 0; v < kVectors; ++v) {
            const int o = v * kLanes;
            const Lanes own = Load(r0 + o + 1);
            Lanes now = own;
            if (first <= end) {
                const Sorted3 leftColumn = Sort3(ShiftIn(edge3, back3[v]), ShiftIn(edge2, back2[v]), ShiftIn(edge1, back1[v]));
                const Sorted3 middle = Sort3(back1[v], own, Load(n1 + o + 1));
                const Sorted3 right = Sort3(Load(n1 + o + 2), Load(n2 + o + 2), Load(n3 + o + 2));
                const Lanes median = Median3(Max(Max(leftColumn.Low, middle.Low), right.Low),
                                             Median3(leftColumn.Mid, middle.Mid, right.Mid),
                                             Min(Min(leftColumn.High, middle.High), right.High));
                const Lanes valid = Lanes(kLaneNumbers + (o + 1 - first)) <= unsigned(end - first);
                now = (median & valid) | (own & ~valid);
                Put(r0 + o + 1, now);
            }
            edge1 = back1[v], edge2 = back2[v], edge3 = back3[v];
            back3[v] = back2[v], back2[v] = back1[v], back1[v] = now;
        }
        const int y = t - 2 * lanes; // finished by every lane now
        if (y >= 0) {
            write(y);
            // Published a batch at a time: the strip after waits for whole batches.
            if ((y + 1) % kBatch == 0 || y + 1 == H)
                through.store(y + 1, std::memory_order_release);
        }
    }
    if (to < last) {
        for (int v = 0; v < kVectors; ++v)
            state.Back1[v] = back1[v], state.Back2[v] = back2[v], state.Back3[v] = back3[v];
    } else {
        job.Finished[size_t(s)].Value.store(1, std::memory_order_release);
        job.Pipe->Raise(c0 - 1 + lanes);
    }
}

// ---------------------------------------------------------------------------
// Any window: counts of the window's values by their upper 16 bits. All of it
// is inlined into one function built for each instruction set.
#define DRUVIK_INLINE inline __attribute__((always_inline))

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

} // namespace

void Filter3x3(const QImage& Source, QImage& Result, int Threads, const ColumnsDone& Done)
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
               &pipe};
    // Strips at work at once, at most: one per thread and a few waiting their turn.
    job.States.resize(size_t(std::min(strips, std::max(Threads, 1) + 3)));
    for (auto& state : job.States)
        state = std::make_unique<Strip3x3State>();
    pipe.Run([&job](int s) { return job.Units(s); }, [&job](int s, int unit) { return job.Ready(s, unit); },
             [&job](int s, int unit, int) { Strip3x3(job, s, unit); }, Done);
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
    // Each worker's own window and ring, in cache lines of their own: a line
    // that two cores write into passes between them at every write.
    struct alignas(64) Worker {
        KeyWindow Window;
        // Padded to whole vectors with values of no key (see LowAt).
        alignas(64) uint32_t Ring[(100 + kLanes - 1) / kLanes * kLanes];
    };
    const int workers = std::clamp(Threads, 1, strips);
    std::vector<std::unique_ptr<Worker>> own(static_cast<size_t>(workers));
    for (auto& w : own) {
        w = std::make_unique<Worker>();
        std::fill(std::begin(w->Ring), std::end(w->Ring), 0xFFFFFFFFu);
    }
    // The strip's window columns advance a tile of rows at a time, column j of the
    // strip Lag x j rows behind its first column.
    pipe.Run([&](int s) { return job.Tiles(s); }, [&](int s, int tile) { return job.Ready(s, tile); },
             [&](int s, int tile, int worker) {
                 RunTile(job, s, tile, own[size_t(worker)]->Window, own[size_t(worker)]->Ring);
             },
             Done);
}

} // namespace druvik::median
