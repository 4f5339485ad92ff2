// The median filters: the work handed out in strips to the kernels built for
// the processor's instruction set (Median3x3.simd.h for the 3 x 3
// window, MedianKeys.simd.h for any other), and the working memory kept
// between filters.
#include "image/MedianFilter.h"

#include "core/Colors.h"
#include "image/kernels/InstructionSets.h"
#include "image/kernels/Median3x3.h"
#include "image/kernels/MedianKeys.h"
#include "image/kernels/Parallel.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <mutex>
#include <vector>

namespace druvik::median {

namespace {

// Pieces of working memory of type T kept from one filter to the next, up to
// `most`: memory fresh from the system costs a page fault for every 4 KB of it
// at its first use, which for these pieces takes longer than filtering a
// picture of millions of pixels.
template <class T>
class KeptWorkingMemory {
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

// The unit of the 3 x 3 kernel in the widest vectors of the processor, at most
// `most` lanes.
auto Unit3x3For(int most)
{
    const InstructionSet widest = WidestInstructionSet();
    if (most >= 16 && widest == InstructionSet::Avx512)
        return avx512::Unit3x3;
    if (most >= 8 && widest >= InstructionSet::Avx2)
        return avx2::Unit3x3;
    return baseline::Unit3x3;
}

auto RunTileFor(InstructionSet set)
{
    return set == InstructionSet::Avx512 ? avx512::RunTile : set == InstructionSet::Avx2 ? avx2::RunTile : baseline::RunTile;
}

using States3x3 = KeptWorkingMemory<Strip3x3State>;
using Workers = KeptWorkingMemory<Worker>;

} // namespace

void Filter(const QImage& Source, QImage& Result, int SizeX, int SizeY, const ColumnsDone& Done)
{
    const int w = Source.width(), h = Source.height();
    // Windows run down each column (x0 outer, y0 inner) and write their median in
    // place, so later windows see the values already filtered. The kernels reach
    // that result with the columns spread over the cores; a small picture stays
    // on one thread.
    const int threads = std::min(parallel::Workers(), std::max(1, int(int64_t(w) * h / 65536)));
    if (SizeX == 3 && SizeY == 3) {
        Filter3x3(Source, Result, threads, Done);
        return;
    }
    // The colours ($00BBGGRR, compared as whole numbers) are filtered in the
    // result's own memory and turned back into pixels there.
    auto* colors = reinterpret_cast<uint32_t*>(Result.bits());
    const ptrdiff_t stride = Result.bytesPerLine() / 4;
    parallel::Ranges(h, threads, 64, [&](int from, int to) {
        for (int y = from; y < to; ++y) {
            const auto* in = reinterpret_cast<const uint32_t*>(Source.constScanLine(y));
            uint32_t* out = colors + y * stride;
            for (int x = 0; x < w; ++x)
                out[x] = PixelToColor(in[x]);
        }
    });
    FilterInPlace(colors, w, h, stride, SizeX, SizeY, threads, Done);
    parallel::Ranges(h, threads, 64, [&](int from, int to) {
        for (int y = from; y < to; ++y) {
            uint32_t* line = colors + y * stride;
            for (int x = 0; x < w; ++x)
                line[x] = ColorToPixel(line[x]);
        }
    });
}

void Filter3x3(const QImage& Source, QImage& Result, int Threads, const ColumnsDone& Done, int LaneWidth)
{
    const int w = Source.width(), h = Source.height();
    // Strips write whole cache lines of the result where its rows allow, so that
    // no two cores write into one line.
    const int offset = int((reinterpret_cast<uintptr_t>(Result.constBits()) / 4) % 16);
    const int columns = w - 2, strips = (w - 1 + offset + Strip3 - 1) / Strip3;
    parallel::Pipeline pipe(strips, Threads, columns);
    const auto through = std::make_unique<parallel::Counter[]>(size_t(strips));
    const auto finished = std::make_unique<parallel::Counter[]>(size_t(strips));
    // Strips at work at once, at most: one per thread and a few waiting their turn.
    std::vector<std::unique_ptr<Strip3x3State>> states =
        States3x3::Take(size_t(std::min(strips, std::max(Threads, 1) + 3)));
    std::vector<Strip3x3State*> shared;
    std::transform(states.begin(), states.end(), std::back_inserter(shared), [](auto& s) { return s.get(); });
    const Job3x3 job{reinterpret_cast<const uint32_t*>(Source.constBits()),
                     ptrdiff_t(Source.bytesPerLine() / 4),
                     reinterpret_cast<uint32_t*>(Result.bits()),
                     ptrdiff_t(Result.bytesPerLine() / 4),
                     w,
                     h,
                     offset,
                     through.get(),
                     finished.get(),
                     shared.data(),
                     shared.size(),
                     &pipe};
    const auto unit = Unit3x3For(LaneWidth);
    pipe.Run([&job](int s) { return job.Units(s); }, [&job](int s, int u) { return job.Ready(s, u); },
             [&job, unit](int s, int u, int) { unit(job, s, u); }, Done);
    States3x3::Give(states, size_t(parallel::Workers() + 3));
}

void FilterInPlace(uint32_t* Colors, int W, int H, ptrdiff_t Stride, int SizeX, int SizeY, int Threads,
                   const ColumnsDone& Done, int Strip, int Tile)
{
    const int cy = SizeY / 2;
    const int columns = W - SizeX + 1;
    Strip = std::max(Strip, 1);
    const int strips = (columns + Strip - 1) / Strip;
    parallel::Pipeline pipe(strips, Threads, columns);
    const auto through = std::make_unique<parallel::Counter[]>(size_t(strips));
    // A window column may read a row once the column to its left has written
    // every window that row's values enter (SizeY - 1 - cy rows further down) and
    // may write a row once the column to its left no longer reads it (cy rows).
    const JobInPlace job{Colors, Stride, SizeX, SizeY, columns, H - SizeY + 1, std::max(cy, SizeY - 1 - cy),
                         Strip,  std::max(Tile, 1), through.get(), &pipe};
    // Each worker's window is empty again after every window column; its ring's
    // padding is set afresh, as a larger window before may have filled it.
    std::vector<std::unique_ptr<Worker>> own = Workers::Take(size_t(std::clamp(Threads, 1, strips)));
    for (auto& w : own)
        std::fill(std::begin(w->Ring), std::end(w->Ring), 0xFFFFFFFFu);
    // The strip's window columns advance a tile of rows at a time, column j of the
    // strip Lag x j rows behind its first column.
    const auto runTile = RunTileFor(WidestInstructionSet());
    pipe.Run([&](int s) { return job.Tiles(s); }, [&](int s, int tile) { return job.Ready(s, tile); },
             [&](int s, int tile, int worker) {
                 runTile(job, s, tile, own[size_t(worker)]->Counts, own[size_t(worker)]->Ring);
             },
             Done);
    Workers::Give(own, size_t(parallel::Workers()));
}

void ReleaseKept()
{
    States3x3::Release();
    Workers::Release();
}

} // namespace druvik::median
