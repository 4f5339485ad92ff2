#pragma once
// Work spread over the machine's cores for the picture operations. Every piece
// of work given here must not throw: it runs on a worker thread.
#include <atomic>
#include <cstddef>
#include <functional>

namespace druvik::parallel {

// The number of threads the picture operations use: one per core.
int Workers();

// Splits [0, n) into up to `parts` contiguous ranges of at least `grain` items and
// runs piece(begin, end) for each, the calling thread taking one of them; returns
// when all have ended. A thread that cannot be started leaves its range to the
// calling thread.
void Ranges(int n, int parts, int grain, const std::function<void(int, int)>& piece);

// Pieces 0..count-1 taken in increasing order by `threads` workers, each piece
// by the first worker free; piece(i, worker) tells the worker (0..threads-1). A piece may wait for an earlier one (each earlier
// piece has been taken by a running worker, so the wait ends). The calling
// thread does not take pieces: it calls report(done) each time `done`, which the
// pieces raise with Raise(), has grown, until done reaches `total`. With one
// thread, or when no worker can be started, the calling thread runs the pieces
// itself and reports after each.
class Pipeline {
public:
    Pipeline(int count, int threads, int total);

    void Run(const std::function<void(int, int)>& piece, const std::function<void(int)>& report);

    // Raises `done` to at least `value` and wakes the reporting thread.
    void Raise(int value);

private:
    int FCount, FThreads, FTotal;
    std::atomic<int> FNext{0};
    std::atomic<int> FDone{0};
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
