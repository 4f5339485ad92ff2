#pragma once
// Work spread over the machine's cores for the picture operations. Every piece
// of work given here must not throw: it runs on a worker thread.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace druvik::parallel {

// The number of threads the picture operations use: one per processor the
// program may use (UsableProcessors, counted once), at most 64.
int Workers();

// The processors this process may use: those its CPU affinity allows, and no
// more than the CPU quota of its cgroups (cgroup v2 cpu.max, v1
// cpu.cfs_quota_us over cpu.cfs_period_us, of its own cgroup and those above
// it), rounded up. `root` holds the cgroup file systems and `own` lists the
// process's cgroups; other than the defaults only in tests.
int UsableProcessors(const std::string& root = "/sys/fs/cgroup", const std::string& own = "/proc/self/cgroup");

// Rows of a picture W pixels wide worth a thread of their own: bands of fewer
// pixels cost more to hand out than they take to work.
constexpr int RowsPerPart(int W)
{
    return W > 0 ? std::max(1, (1 << 18) / W) : 1;
}

// Splits [0, n) into up to `parts` contiguous ranges of at least `grain` items and
// runs piece(begin, end) for each, the calling thread taking one of them; returns
// when all have ended. A thread that cannot be started leaves its range to the
// calling thread. Only the calling thread's piece may throw: the exception leaves
// once the other threads' pieces have ended.
void Ranges(int n, int parts, int grain, const std::function<void(int, int)>& piece);

// A counter that one thread raises and others watch, alone in its cache line so
// that raising it disturbs no other counter's watchers.
struct alignas(64) Counter {
    std::atomic<int> Value{0};
};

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
// A worker with no unit ready spins a little, then sleeps until a unit ends.
// Only report may throw: then the workers start no further unit, and the
// exception leaves once the units at work have ended.
class Pipeline {
public:
    Pipeline(int strips, int threads, int total);

    void Run(const std::function<int(int strip)>& units, const std::function<bool(int strip, int unit)>& ready,
             const std::function<void(int strip, int unit, int worker)>& run, const std::function<void(int)>& report);

    // Raises `done` to at least `value` and wakes the reporting thread.
    void Raise(int value);

private:
    void RunInline(const std::function<bool(int, int)>& ready, const std::function<void(int, int, int)>& run,
                   const std::function<void()>& reportNew);

    struct alignas(64) Strip {
        std::atomic<int> Next{0}; // the next unit to run
        std::atomic<bool> Busy{false};
        int Units = 0;
    };
    int FCount, FThreads, FTotal;
    std::unique_ptr<Strip[]> FStrips;
    alignas(64) std::atomic<int> FLow{0}; // no strip before this one has units left
    alignas(64) std::atomic<int> FDone{0};
    Counter FEnded; // units ended: what idle workers sleep on
    std::atomic<bool> FAbandoned{false};
    bool FInline = false;
};

// Sets a counter that threads may wait for with WaitFor, and wakes them.
void Publish(Counter& counter, int value);

// Waits until the counter reaches at least `target`: a short spin, then asleep
// until Publish wakes it.
void WaitFor(const Counter& counter, int target);

} // namespace druvik::parallel
