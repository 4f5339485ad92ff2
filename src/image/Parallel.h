#pragma once
// Work spread over the machine's cores for the picture operations. Every piece
// of work given here must not throw: it runs on a worker thread.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>

namespace druvik::parallel {

// The number of threads the picture operations use: one per core.
int Workers();

// Rows of a picture W pixels wide worth a thread of their own: bands of fewer
// pixels cost more to hand out than they take to work.
constexpr int kRowsPerPart(int W)
{
    return W > 0 ? std::max(1, (1 << 18) / W) : 1;
}

// Splits [0, n) into up to `parts` contiguous ranges of at least `grain` items and
// runs piece(begin, end) for each, the calling thread taking one of them; returns
// when all have ended. A thread that cannot be started leaves its range to the
// calling thread.
void Ranges(int n, int parts, int grain, const std::function<void(int, int)>& piece);

// Work in strips, each a sequence of units that run in order; a unit may
// depend on the progress of the strip before (a wavefront across the strips).
// `threads` workers take the first unit that is ready, looking from the
// leftmost strip (a worker first tries the strip it ran last, whose data its
// core holds), so that a strip passes from a busy or slow core to a free
// one between units. run(strip, unit, worker) tells the worker
// (0..threads-1); ready(strip, unit) says whether a unit could start now
// without waiting (a unit that does wait still ends: what it waits for has
// started). The calling thread does not take units: it calls report(done)
// each time `done`, which the units raise with Raise(), has grown, until done
// reaches `total`. With one thread, or when no worker can be started, the
// calling thread runs the units itself, in sweeps from the leftmost strip not
// finished that run the next unit of each strip ready, and reports after each.
class Pipeline {
public:
    Pipeline(int strips, int threads, int total);

    void Run(const std::function<int(int strip)>& units, const std::function<bool(int strip, int unit)>& ready,
             const std::function<void(int strip, int unit, int worker)>& run, const std::function<void(int)>& report);

    // Raises `done` to at least `value` and wakes the reporting thread.
    void Raise(int value);

private:
    struct alignas(64) Strip {
        std::atomic<int> Next{0}; // the next unit to run
        std::atomic<bool> Busy{false};
        int Units = 0;
    };
    int FCount, FThreads, FTotal;
    std::unique_ptr<Strip[]> FStrips;
    alignas(64) std::atomic<int> FLow{0}; // no strip before this one has units left
    alignas(64) std::atomic<int> FDone{0};
    bool FInline = false;
};

// A counter that one thread raises and others watch, alone in its cache line so
// that raising it disturbs no other counter's watchers.
struct alignas(64) Counter {
    std::atomic<int> Value{0};
};

// Waits until `value` reaches at least `target`: a short spin, then yielding.
void WaitFor(const std::atomic<int>& value, int target);

} // namespace druvik::parallel
