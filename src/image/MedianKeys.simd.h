// The kernel of any median window, built once for each instruction set (see
// Median3x3.simd.h): window columns sliding down the tiles of a strip.
#ifndef DRUVIK_SIMD_NAMESPACE
#error "MedianKeys.simd.h is built through druvik_dispatched() only"
#endif

#include "image/MedianKeys.h"

#include <algorithm>

// See MedianLanes.h; for the whole unit, as the warning comes when its code is
// generated, at its end.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace druvik::median::DRUVIK_SIMD_NAMESPACE {

namespace {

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

void RunTile(const JobInPlace& job, int s, int tile, KeyWindow& window, uint32_t* ring)
{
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
