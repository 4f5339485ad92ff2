// The kernel of any median window, built once for each instruction set (see
// Median3x3.simd.h): window columns sliding down the tiles of a strip.
#ifndef DRUVIK_SIMD_NAMESPACE
#error "MedianKeys.simd.h is built through druvik_dispatched() only"
#endif

#include "image/kernels/MedianKeys.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace druvik::median::DRUVIK_SIMD_NAMESPACE {

namespace {

// Ceil(65536 / c): (c * v * Inverse[c]) >> 16 is v for v < 256 and c <= 100.
constexpr auto Inverse = [] {
    std::array<uint32_t, 101> inverse{};
    for (uint32_t c = 1; c <= 100; ++c)
        inverse[c] = (65536 + c - 1) / c;
    return inverse;
}();

// The smallest of the lanes, by halving.
DRUVIK_INLINE uint32_t Smallest(Lanes a)
{
    a = Min(a, __builtin_shuffle(a, LaneInts{8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7}));
    a = Min(a, __builtin_shuffle(a, LaneInts{4, 5, 6, 7, 0, 1, 2, 3, 12, 13, 14, 15, 8, 9, 10, 11}));
    a = Min(a, __builtin_shuffle(a, LaneInts{2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13}));
    a = Min(a, __builtin_shuffle(a, LaneInts{1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14}));
    return a[0];
}

// The window's values counted by key (value >> 8), with bitmaps of the keys
// present, and the key holding the median kept between windows together with
// the number of values below it: the median moves little from one window to
// the next, and an empty stretch of keys is crossed in one step. Within a key
// the low bytes are known from their sum when the key holds one value or equal
// values (the sum of squares tells); otherwise the window's own values are
// looked through.
class KeyWindow {
public:
    explicit KeyWindow(KeyCounts& counts) : F(counts) {}

    DRUVIK_INLINE void Add(uint32_t v)
    {
        const uint32_t k = v >> 8, low = v & 255;
        Bin& b = F.Bins[k];
        ++b.Count;
        Mark(k);
        b.Sum = uint16_t(b.Sum + low);
        b.Squares += low * low;
        F.Below += int(k) < F.Key;
    }

    DRUVIK_INLINE void Remove(uint32_t v)
    {
        const uint32_t k = v >> 8, low = v & 255;
        Bin& b = F.Bins[k];
        Unmark(k, --b.Count == 0);
        b.Sum = uint16_t(b.Sum - low);
        b.Squares -= low * low;
        F.Below -= int(k) < F.Key;
    }

    // The value at position m (from 0) of the window in ascending order; values
    // holds the window's n values.
    DRUVIK_INLINE uint32_t Select(int m, const uint32_t* values, int n)
    {
        while (F.Below > m) {
            F.Key = Previous(F.Key);
            F.Below -= F.Bins[size_t(F.Key)].Count;
        }
        while (F.Below + F.Bins[size_t(F.Key)].Count <= m) {
            F.Below += F.Bins[size_t(F.Key)].Count;
            F.Key = Next(F.Key);
        }
        const Bin& b = F.Bins[size_t(F.Key)];
        const uint32_t high = uint32_t(F.Key) << 8;
        if (b.Count == 1)
            return high | b.Sum;
        if (uint32_t(b.Count) * b.Squares == uint32_t(b.Sum) * b.Sum)
            return high | ((uint32_t(b.Sum) * Inverse[b.Count]) >> 16);
        return high | LowAt(m - F.Below, values, n);
    }

private:
    // The low byte at position rank (from 0) among the window's values with the
    // median's key, in ascending order: the values are looked through in vectors
    // (values holds at least n rounded up to whole vectors, padded with values of
    // no key), taking the smallest low byte left and its repeats each time.
    DRUVIK_INLINE uint32_t LowAt(int rank, const uint32_t* values, int n) const
    {
        constexpr int vectors = (100 + LaneCount - 1) / LaneCount;
        Lanes lows[vectors];
        const int used = (n + LaneCount - 1) / LaneCount;
        for (int v = 0; v < used; ++v) {
            const Lanes x = Load(values + v * LaneCount);
            const Lanes same = Lanes((x >> 8) == uint32_t(F.Key));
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
            for (int k = 0; k < LaneCount; ++k)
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
        F.Words[k >> 6] |= uint64_t(1) << (k & 63);
        F.Used[k >> 6] = 1;
    }

    DRUVIK_INLINE void Unmark(uint32_t k, bool gone)
    {
        F.Used[k >> 6] = (F.Words[k >> 6] &= ~(uint64_t(gone) << (k & 63))) != 0;
    }

    // The first word in use after word (the window holds one).
    DRUVIK_INLINE int NextWord(int word) const
    {
        for (int at = word + 1;; at += 8) {
            uint64_t bytes;
            std::memcpy(&bytes, F.Used + at, sizeof bytes);
            if (bytes)
                return at + std::countr_zero(bytes) / 8;
        }
    }

    // The last word in use before word (the window holds one).
    DRUVIK_INLINE int PreviousWord(int word) const
    {
        for (int at = word - 8;; at -= 8) {
            uint64_t bytes;
            std::memcpy(&bytes, F.Used + at, sizeof bytes); // F.Used has 8 spare bytes before word 0
            if (bytes)
                return at + 7 - std::countl_zero(bytes) / 8;
        }
    }

    // The first key present above k (the window holds one).
    DRUVIK_INLINE int Next(int k) const
    {
        const int from = k + 1;
        int word = from >> 6;
        if (const uint64_t bits = F.Words[size_t(word)] & (~uint64_t(0) << (from & 63)))
            return word * 64 + std::countr_zero(bits);
        word = NextWord(word);
        return word * 64 + std::countr_zero(F.Words[size_t(word)]);
    }

    // The last key present below k (the window holds one).
    DRUVIK_INLINE int Previous(int k) const
    {
        const int from = k - 1;
        int word = from >> 6;
        if (const uint64_t bits = F.Words[size_t(word)] & (~uint64_t(0) >> (63 - (from & 63))))
            return word * 64 + 63 - std::countl_zero(bits);
        word = PreviousWord(word);
        return word * 64 + 63 - std::countl_zero(F.Words[size_t(word)]);
    }

    KeyCounts& F;
};

// Window column x0 from window row begin to end (exclusive): the window is
// filled afresh at begin and slides down one row at a time; its values are
// kept as read (ring, one row of SizeX values per window row) so that
// leaving values are taken from the window as it was built.
DRUVIK_INLINE void Column(const JobInPlace& job, int x0, int begin, int end, KeyWindow& window, uint32_t* ring)
{
    const int sx = job.SizeX, sy = job.SizeY, cx = sx / 2, cy = sy / 2, n = sx * sy, middle = n / 2;
    const ptrdiff_t stride = job.Stride;
    uint32_t* base = job.Colors + x0;
    for (int y = 0; y < sy; ++y)
        for (int x = 0; x < sx; ++x) {
            const uint32_t v = base[(begin + y) * stride + x];
            ring[y * sx + x] = v;
            window.Add(v);
        }
    int top = 0; // the ring row holding the window's top row
    for (int y0 = begin; y0 < end; ++y0) {
        if (y0 > begin) {
            uint32_t* row = ring + top * sx;
            const uint32_t* entering = base + (y0 + sy - 1) * stride;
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
            base[(y0 + cy) * stride + cx] = median;
        }
    }
    for (int i = 0; i < n; ++i)
        window.Remove(ring[i]);
}

} // namespace

void RunTile(const JobInPlace& job, int s, int tile, KeyCounts& counts, uint32_t* ring)
{
    KeyWindow window(counts);
    const int first = s * job.Strip, count = job.Count(s);
    for (int j = 0; j < count; ++j) {
        const int begin = std::max(tile * job.Tile - j * job.Lag, 0);
        const int end = std::min((tile + 1) * job.Tile - j * job.Lag, job.Rows);
        if (begin >= end)
            continue;
        if (j == 0 && s > 0)
            parallel::WaitFor(job.Through[size_t(s - 1)], std::min(end + job.Lag, job.Rows));
        Column(job, first + j, begin, end, window, ring);
    }
    const int lastEnd = std::clamp((tile + 1) * job.Tile - (count - 1) * job.Lag, 0, job.Rows);
    parallel::Publish(job.Through[size_t(s)], lastEnd);
    // Columns whose last window lies in this tile are finished.
    int done = 0;
    while (done < count && (tile + 1) * job.Tile - done * job.Lag >= job.Rows)
        ++done;
    if (done > 0)
        job.Pipe->Raise(first + done);
}

} // namespace druvik::median::DRUVIK_SIMD_NAMESPACE
