#pragma once
// The median of any window (at most 100 values) by counts of the window's values
// by their upper 16 bits: the counts and the work in strips that the filter
// hands the kernel built for each instruction set (MedianKeys.simd.h). Members
// the kernels call are always inlined (see MedianLanes.h).
#include "image/kernels/MedianLanes.h"
#include "image/kernels/Parallel.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace druvik::median {

constexpr int Keys = 1 << 16;

struct Bin {
    uint32_t Squares; // sum of the squares of the low bytes
    uint16_t Sum;     // sum of the low bytes (at most 100 x 255)
    uint8_t Count;
    uint8_t Unused;
};

// The counts of a window's values by key (value >> 8), as KeyWindow
// (MedianKeys.simd.h) keeps them: each worker's own.
struct alignas(64) KeyCounts {
    const std::unique_ptr<Bin[]> BinStore = std::make_unique<Bin[]>(Keys);
    Bin* const Bins = BinStore.get();
    uint64_t Words[Keys / 64] = {};                   // a bit per key present
    uint8_t UsedBytes[8 + Keys / 64 + 8] = {};        // a byte per word in use, with 8 spare on each side
    uint8_t* const Used = UsedBytes + 8;
    alignas(64) int Key = 0;                          // the key that held the last median
    int Below = 0;                                    // values in the window with a smaller key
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
    KeyCounts Counts;
    // Padded to whole vectors with values of no key (see LowAt).
    alignas(64) uint32_t Ring[(100 + LaneCount - 1) / LaneCount * LaneCount];
};

// Tile `tile` of strip s: each window column of the strip runs down its rows of
// the tile, column j of the strip Lag x j rows behind the first. Built for each
// instruction set.
namespace baseline {
void RunTile(const JobInPlace& job, int s, int tile, KeyCounts& counts, uint32_t* ring);
}
namespace avx2 {
void RunTile(const JobInPlace& job, int s, int tile, KeyCounts& counts, uint32_t* ring);
}
namespace avx512 {
void RunTile(const JobInPlace& job, int s, int tile, KeyCounts& counts, uint32_t* ring);
}

} // namespace druvik::median
