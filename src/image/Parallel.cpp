#include "Parallel.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace druvik::parallel {

int Workers()
{
    static const int workers = std::clamp(int(std::thread::hardware_concurrency()), 1, 64);
    return workers;
}

namespace {

// One turn of waiting for other threads: a short spin for the first turns, then
// the core given up to any other thread.
void Idle(int turn)
{
    if (turn < 256) {
#if defined(__x86_64__) || defined(__i386__)
        _mm_pause();
#endif
    } else {
        std::this_thread::yield();
    }
}

// Threads kept for the whole run of the program, asleep between operations: a
// thread started afresh begins on the core of the thread that starts it, and
// the system takes longer to spread new threads than a picture operation lasts.
// One operation uses them at a time.
class Pool {
public:
    static Pool& Instance()
    {
        static Pool pool;
        return pool;
    }

    // Starts task(k) for k = 0..count-1, each on its own thread; returns how
    // many were started (none while another operation holds the threads).
    int Start(int count, const std::function<void(int)>& task)
    {
        if (count <= 0 || !FUse.try_lock())
            return 0;
        std::unique_lock lock(FMutex);
        while (int(FThreads.size()) < count) {
            try {
                FThreads.emplace_back([this, index = int(FThreads.size())] { Loop(index); });
            } catch (const std::system_error&) {
                break;
            }
        }
        count = std::min(count, int(FThreads.size()));
        if (count == 0) {
            FUse.unlock();
            return 0;
        }
        FTask = &task;
        FCount = count;
        FRunning = count;
        ++FGeneration;
        FWake.notify_all();
        return count;
    }

    // Waits for the tasks started last.
    void Wait()
    {
        {
            std::unique_lock lock(FMutex);
            FDone.wait(lock, [this] { return FRunning == 0; });
            FTask = nullptr;
        }
        FUse.unlock();
    }

    ~Pool()
    {
        {
            std::lock_guard lock(FMutex);
            FStop = true;
        }
        FWake.notify_all();
        for (auto& t : FThreads)
            t.join();
    }

private:
    Pool() = default;

    void Loop(int index)
    {
        unsigned seen = 0;
        std::unique_lock lock(FMutex);
        for (;;) {
            FWake.wait(lock, [&] { return FStop || FGeneration != seen; });
            if (FStop)
                return;
            seen = FGeneration;
            if (index >= FCount)
                continue;
            const std::function<void(int)>& task = *FTask;
            lock.unlock();
            task(index);
            lock.lock();
            if (--FRunning == 0)
                FDone.notify_all();
        }
    }

    std::mutex FUse, FMutex;
    std::condition_variable FWake, FDone;
    std::vector<std::thread> FThreads;
    const std::function<void(int)>* FTask = nullptr;
    int FCount = 0, FRunning = 0;
    unsigned FGeneration = 0;
    bool FStop = false;
};

} // namespace

void Ranges(int n, int parts, int grain, const std::function<void(int, int)>& piece)
{
    parts = std::clamp(std::min(parts, n / std::max(grain, 1)), 1, std::max(n, 1));
    auto bound = [&](int i) { return int(int64_t(n) * i / parts); };
    // The calling thread takes the first range, the pool the others.
    const std::function<void(int)> task = [&](int k) { piece(bound(k + 1), bound(k + 2)); };
    const int started = parts > 1 ? Pool::Instance().Start(parts - 1, task) : 0;
    if (n > 0)
        piece(0, bound(1));
    for (int i = started + 1; i < parts; ++i)
        piece(bound(i), bound(i + 1));
    if (started > 0)
        Pool::Instance().Wait();
}

Pipeline::Pipeline(int strips, int threads, int total)
    : FCount(strips), FThreads(std::clamp(threads, 1, std::max(strips, 1))), FTotal(total),
      FStrips(std::make_unique<Strip[]>(size_t(std::max(strips, 0))))
{
}

void Pipeline::Raise(int value)
{
    int seen = FDone.load(std::memory_order_relaxed);
    while (seen < value && !FDone.compare_exchange_weak(seen, value, std::memory_order_release))
        ;
    if (seen < value && !FInline)
        FDone.notify_one();
}

void Pipeline::Run(const std::function<int(int)>& units, const std::function<bool(int, int)>& ready,
                   const std::function<void(int, int, int)>& run, const std::function<void(int)>& report)
{
    int reported = 0;
    auto reportNew = [&] {
        const int done = FDone.load(std::memory_order_acquire);
        if (done > reported) {
            reported = done;
            report(done);
        }
    };
    for (int s = 0; s < FCount; ++s)
        FStrips[size_t(s)].Units = units(s);
    std::atomic<int> running{0};
    const std::function<void(int)> work = [&](int worker) {
        int mine = -1; // the strip this worker ran last: its data are in this core's caches
        auto take = [&](int s) {
            Strip& strip = FStrips[size_t(s)];
            const int unit = strip.Next.load(std::memory_order_acquire);
            if (unit >= strip.Units || strip.Busy.load(std::memory_order_relaxed) || !ready(s, unit) ||
                strip.Busy.exchange(true, std::memory_order_acquire))
                return false;
            const bool runs = strip.Next.load(std::memory_order_acquire) == unit;
            if (runs) {
                run(s, unit, worker);
                strip.Next.store(unit + 1, std::memory_order_release);
                mine = s;
            }
            strip.Busy.store(false, std::memory_order_release);
            return runs;
        };
        for (int idle = 0;;) {
            bool took = mine >= 0 && take(mine);
            for (int s = FLow.load(std::memory_order_acquire); !took && s < FCount; ++s) {
                Strip& strip = FStrips[size_t(s)];
                if (strip.Next.load(std::memory_order_acquire) >= strip.Units) {
                    int low = s;
                    FLow.compare_exchange_strong(low, s + 1, std::memory_order_acq_rel);
                    continue;
                }
                took = take(s);
            }
            if (took) {
                idle = 0;
                continue;
            }
            if (FLow.load(std::memory_order_acquire) >= FCount)
                break;
            Idle(++idle);
        }
        // Every unit has ended once the last worker leaves: the reporting ends too.
        if (running.fetch_sub(1, std::memory_order_acq_rel) == 1)
            Raise(FTotal);
    };
    running.store(FThreads);
    const int started = FThreads > 1 ? Pool::Instance().Start(FThreads, work) : 0;
    if (started == 0) {
        // The units in the order of the wavefront: each sweep runs the next unit
        // of every strip that can start, so that neighbouring strips work on
        // rows near each other. The leftmost strip left can always start.
        FInline = true;
        for (int low = 0; low < FCount;) {
            for (int s = low; s < FCount; ++s) {
                Strip& strip = FStrips[size_t(s)];
                const int unit = strip.Next.load(std::memory_order_relaxed);
                if (unit >= strip.Units) {
                    low += s == low;
                    continue;
                }
                if (s == low || ready(s, unit)) {
                    run(s, unit, 0);
                    strip.Next.store(unit + 1, std::memory_order_relaxed);
                    reportNew();
                }
            }
        }
    } else {
        // Workers that could not be started count as done at once.
        if (started < FThreads && running.fetch_sub(FThreads - started, std::memory_order_acq_rel) == FThreads - started)
            Raise(FTotal);
        for (int done = FDone.load(std::memory_order_acquire); done < FTotal;) {
            reportNew();
            FDone.wait(done, std::memory_order_acquire);
            done = FDone.load(std::memory_order_acquire);
        }
        Pool::Instance().Wait();
    }
    reportNew();
}

void WaitFor(const std::atomic<int>& value, int target)
{
    for (int turn = 0; value.load(std::memory_order_acquire) < target; ++turn)
        Idle(turn);
}

} // namespace druvik::parallel
