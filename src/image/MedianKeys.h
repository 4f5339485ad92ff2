#pragma once
// The median of any window (at most 100 values) by counts of the window's values
// by their upper 16 bits: the counts and the work in strips that the filter
// hands the kernel built for each instruction set (MedianKeys.simd.h). Members
// the kernels call are always inlined (see MedianLanes.h).
#include "image/MedianLanes.h"
#include "image/Parallel.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi" // see MedianLanes.h

namespace druvik::median {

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

    // Reached through a plain pointer: the kernels inline every step (see MedianLanes.h).
    const std::unique_ptr<Bin[]> FBinStore = std::make_unique<Bin[]>(kKeys);
    Bin* const FBins = FBinStore.get();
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
    parallel::Counter* Through;      // windows done in each strip's last column
    parallel::Pipeline* Pipe;

    DRUVIK_INLINE int Count(int s) const { return std::min(Strip, Columns - s * Strip); }
    DRUVIK_INLINE int Tiles(int s) const { return (Rows + (Count(s) - 1) * Lag + Tile - 1) / Tile; }

    // Tile `tile` of strip s may start once the strip before has done what its
    // first column reads.
    DRUVIK_INLINE bool Ready(int s, int tile) const
    {
        const int end = std::min((tile + 1) * Tile, Rows);
        return s == 0 || Through[size_t(s - 1)].Value.load(std::memory_order_acquire) >= std::min(end + Lag, Rows);
    }
};

// Each worker's own window and ring, in cache lines of their own: a line that
// two cores write into passes between them at every write.
struct alignas(64) Worker {
    KeyWindow Window;
    // Padded to whole vectors with values of no key (see LowAt).
    alignas(64) uint32_t Ring[(100 + kLanes - 1) / kLanes * kLanes];
};

// Tile `tile` of strip s: each window column of the strip runs down its rows of
// the tile, column j of the strip Lag x j rows behind the first. Built for each
// instruction set.
namespace baseline {
void RunTile(const JobInPlace& job, int s, int tile, KeyWindow& window, uint32_t* ring);
}
namespace avx2 {
void RunTile(const JobInPlace& job, int s, int tile, KeyWindow& window, uint32_t* ring);
}
namespace avx512 {
void RunTile(const JobInPlace& job, int s, int tile, KeyWindow& window, uint32_t* ring);
}

} // namespace druvik::median

#pragma GCC diagnostic pop
