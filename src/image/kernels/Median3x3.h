#pragma once
// The 3 x 3 median as work in strips of window columns: what the filter hands
// the kernel built for each instruction set (Median3x3.simd.h). Members the
// kernels call are always inlined (see MedianLanes.h).
#include "image/kernels/MedianLanes.h"
#include "image/kernels/Parallel.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace druvik::median {

constexpr int Strip3 = 64;        // window columns per strip
constexpr int Block3 = 16;        // rows held and written in blocks of 16 (whole vectors of any width);
                                  // also the values in a cache line
constexpr int Tile3 = 64;         // rows per unit of work
constexpr int Front = Block3;     // room above the first row held
constexpr int ColumnRows = 1024; // rows a column holds
constexpr int ColumnStride = ColumnRows + Block3; // padded: the columns start in different cache sets

// What a strip carries from one of its units to the next.
struct Strip3x3State {
    int Base = 0;       // the picture row at position Front of the columns
    int Held = 0;       // rows Base .. Held - 1 are in the columns
    int Written = 0;    // rows of the result written
    alignas(64) uint32_t Columns[Strip3 + 2][ColumnStride]; // the left column, the strip's, the right one

    // Row y of column m.
    DRUVIK_INLINE uint32_t* At(int m, int y) { return Columns[m] + Front + (y - Base); }
};

struct Job3x3 {
    const uint32_t* Source;
    ptrdiff_t SourceStride;
    uint32_t* Result;
    ptrdiff_t ResultStride;
    int W, H;
    int Offset;                  // strip s starts at column s x Strip3 - Offset (the first at 1)
    parallel::Counter* Through;  // rows of each strip's result written
    parallel::Counter* Finished; // 1 once a strip's last unit has run
    Strip3x3State* const* States; // strip s uses state s mod StateCount
    size_t StateCount;
    parallel::Pipeline* Pipe;

    DRUVIK_INLINE int C0(int s) const { return std::max(s * Strip3 - Offset, 1); }
    DRUVIK_INLINE int Count(int s) const { return std::min((s + 1) * Strip3 - Offset, W - 1) - C0(s); }
    DRUVIK_INLINE int Units(int s) const { return std::max((H - 2 + Count(s) - 1 + Tile3 - 1) / Tile3, 1); }

    // The last row of column j of strip s filtered by unit k.
    DRUVIK_INLINE int End(int s, int k, int j) const
    {
        return k >= Units(s) - 1 ? H - 2 : std::min(H - 2, (k + 1) * Tile3 - j);
    }

    // The rows unit k needs in the columns: its first column reads a row below
    // the last it filters; the rows are turned in blocks of 16 (a whole number
    // of vectors of any width).
    DRUVIK_INLINE int Need(int s, int k) const
    {
        return k >= Units(s) - 1 ? H : std::min(H, (End(s, k, 0) + 2 + Block3 - 1) / Block3 * Block3);
    }

    // The rows of the result written after unit k: those all columns have filtered.
    DRUVIK_INLINE int Written(int s, int k) const
    {
        return k >= Units(s) - 1 ? H : (End(s, k, Count(s) - 1) + 1) / Block3 * Block3;
    }

    // A unit reads the left column, as the strip before writes it, down to the
    // rows it needs; the first unit of a strip also needs the state the strip
    // shares with one that ended.
    DRUVIK_INLINE bool Ready(int s, int unit) const
    {
        if (unit == 0 && size_t(s) >= StateCount &&
            !Finished[size_t(s) - StateCount].Value.load(std::memory_order_acquire))
            return false;
        return s == 0 || Through[size_t(s - 1)].Value.load(std::memory_order_acquire) >= Need(s, unit);
    }
};

// Unit `unit` of strip s: the picture's rows it needs are turned into the
// columns, every column filters its rows of the tile, and the rows all columns
// have finished are turned back into the result. In vectors of 4 lanes
// (baseline), 8 (avx2) or 16 (avx512), each built for its instruction set.
namespace baseline {
void Unit3x3(const Job3x3& job, int s, int unit);
}
namespace avx2 {
void Unit3x3(const Job3x3& job, int s, int unit);
}
namespace avx512 {
void Unit3x3(const Job3x3& job, int s, int unit);
}

} // namespace druvik::median
