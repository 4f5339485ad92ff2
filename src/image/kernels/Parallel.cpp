#include "Parallel.h"

#include <sched.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <fstream>
#include <new>
#include <sstream>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace druvik::parallel {

namespace {

// The processors a quota of `quota` per `period` microseconds amounts to,
// rounded up; 0 for no quota (or one that cannot be read).
int QuotaProcessors(double quota, double period)
{
    if (!(quota > 0) || !(period > 0))
        return 0;
    return int(std::clamp(std::ceil(quota / period), 1.0, double(INT_MAX)));
}

// The fewer of two counts of processors, 0 standing for no limit.
int Fewest(int a, int b)
{
    return a == 0 ? b : b == 0 ? a : std::min(a, b);
}

// The fewest processors the quotas of `dir` and the cgroups above it allow, up
// to `top` (0 where none is set). `quota` reads one folder's quota.
template <class ReadQuota>
int FewestOnTheWayUp(std::string dir, const std::string& top, ReadQuota quota)
{
    int fewest = 0;
    for (;;) {
        fewest = Fewest(fewest, quota(dir));
        if (dir.size() <= top.size())
            return fewest;
        dir.erase(std::max(dir.rfind('/'), top.size()));
    }
}

// A cgroup's quota under cgroup v2: cpu.max holds "max" or the quota, and the period.
int QuotaV2(const std::string& dir)
{
    std::ifstream in(dir + "/cpu.max");
    std::string quota;
    double period = 0;
    if (!(in >> quota >> period) || quota == "max")
        return 0;
    try {
        return QuotaProcessors(std::stod(quota), period);
    } catch (const std::exception&) {
        return 0;
    }
}

// Under cgroup v1: cpu.cfs_quota_us (-1 for none) and cpu.cfs_period_us.
int QuotaV1(const std::string& dir)
{
    std::ifstream quotaFile(dir + "/cpu.cfs_quota_us"), periodFile(dir + "/cpu.cfs_period_us");
    double quota = 0, period = 0;
    if (!(quotaFile >> quota) || !(periodFile >> period))
        return 0;
    return QuotaProcessors(quota, period);
}

// The processors the cgroups of the process allow; 0 for no limit. Each line of
// `own` is "id:controllers:path"; id 0 with no controllers is cgroup v2, whose
// hierarchy lies at `root` or, beside v1 hierarchies, at root/unified.
int CgroupProcessors(const std::string& root, const std::string& own)
{
    std::ifstream in(own);
    int fewest = 0;
    for (std::string line; std::getline(in, line);) {
        const size_t first = line.find(':'), second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos)
            continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        std::string path = line.substr(second + 1);
        if (path == "/")
            path.clear();
        if (controllers.empty()) {
            for (const std::string& top : {root, root + "/unified"})
                fewest = Fewest(fewest, FewestOnTheWayUp(top + path, top, QuotaV2));
            continue;
        }
        std::stringstream list(controllers);
        for (std::string controller; std::getline(list, controller, ',');)
            if (controller == "cpu") {
                // Mounted alone or together with cpuacct.
                for (const std::string& top : {root + "/cpu", root + "/cpu,cpuacct", root + "/cpuacct,cpu"})
                    fewest = Fewest(fewest, FewestOnTheWayUp(top + path, top, QuotaV1));
            }
    }
    return fewest;
}

// Every wait here is std::atomic::wait on the value waited for, and every
// change that a thread may wait for is followed by notify_all (a system call
// only when a thread sleeps on it).

// One turn of waiting for other threads, from 0: a short spin, then the
// processor offered to other threads a few times; false once it is time to
// sleep instead. A wait that sleeps at once costs more than a short one lasts,
// and one that never sleeps keeps a processor from a thread that another
// waits for.
constexpr int SpinTurns = 256, YieldTurns = 32;

bool Spin(int turn)
{
    if (turn < SpinTurns) {
#if defined(__x86_64__) || defined(__i386__)
        _mm_pause();
#endif
        return true;
    }
    if (turn < SpinTurns + YieldTurns) {
        std::this_thread::yield();
        return true;
    }
    return false;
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
    // many were started (none while another operation holds the threads). Fewer
    // when the system gives no more threads.
    int Start(int count, const std::function<void(int)>& task)
    {
        if (count <= 0 || FInUse.exchange(true, std::memory_order_acquire))
            return 0;
        count = std::min(count, MostTasks);
        // Only the operation that holds the pool changes the threads, the task and
        // the round; a new thread waits for the round after this one.
        const unsigned round = FRound.load(std::memory_order_relaxed);
        while (int(FThreads.size()) < count) {
            try {
                FThreads.emplace_back([this, index = int(FThreads.size()), round] { Loop(index, round); });
            } catch (const std::system_error&) {
                break;
            } catch (const std::bad_alloc&) {
                break;
            }
        }
        count = std::min(count, int(FThreads.size()));
        if (count == 0) {
            FInUse.store(false, std::memory_order_release);
            return 0;
        }
        FTask = &task;
        FRunning.store(count, std::memory_order_relaxed);
        FRound.store(NextRound(round, count), std::memory_order_release);
        FRound.notify_all();
        return count;
    }

    // Waits for the tasks started last.
    void Wait()
    {
        for (int running; (running = FRunning.load(std::memory_order_acquire)) != 0;)
            FRunning.wait(running, std::memory_order_acquire);
        FTask = nullptr;
        FInUse.store(false, std::memory_order_release);
    }

    ~Pool()
    {
        FStop.store(true, std::memory_order_relaxed);
        FRound.store(NextRound(FRound.load(std::memory_order_relaxed), 0), std::memory_order_release);
        FRound.notify_all();
        for (auto& t : FThreads)
            t.join();
    }

private:
    Pool() = default;

    // A round: its number in the upper bits, the number of its tasks in the lower
    // ones, so that a thread learns whether it takes part from the one value it
    // waits on. A thread that does not take part reads nothing else of the round:
    // the next one may already be setting up.
    static constexpr int CountBits = 7;
    static constexpr int MostTasks = (1 << CountBits) - 1;
    static unsigned NextRound(unsigned round, int count)
    {
        return ((round >> CountBits) + 1) << CountBits | unsigned(count);
    }

    void Loop(int index, unsigned seen)
    {
        for (;;) {
            FRound.wait(seen, std::memory_order_acquire);
            seen = FRound.load(std::memory_order_acquire);
            if (FStop.load(std::memory_order_relaxed))
                return;
            if (index >= int(seen & MostTasks))
                continue;
            (*FTask)(index);
            if (FRunning.fetch_sub(1, std::memory_order_acq_rel) == 1)
                FRunning.notify_all();
        }
    }

    std::atomic<bool> FInUse{false};
    std::atomic<unsigned> FRound{0}; // changed to start the threads on the task, and to stop them
    std::atomic<int> FRunning{0};    // the tasks of this round that have not ended
    std::atomic<bool> FStop{false};
    std::vector<std::thread> FThreads;
    const std::function<void(int)>* FTask = nullptr; // read only by the threads taking part
};

// The pool's threads running task(0..count-1) for one operation; on every way
// out of the operation, its tasks are waited for and the threads given back.
class Crew {
public:
    Crew(int count, const std::function<void(int)>& task) : FStarted(count > 0 ? Pool::Instance().Start(count, task) : 0)
    {
    }
    Crew(const Crew&) = delete;
    Crew& operator=(const Crew&) = delete;
    ~Crew()
    {
        if (FStarted > 0)
            Pool::Instance().Wait();
    }

    int Started() const { return FStarted; }

private:
    const int FStarted;
};

} // namespace

int UsableProcessors(const std::string& root, const std::string& own)
{
    int usable = int(std::thread::hardware_concurrency());
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        usable = CPU_COUNT(&set);
    if (const int quota = CgroupProcessors(root, own); quota > 0)
        usable = std::min(usable, quota);
    return std::max(usable, 1);
}

int Workers()
{
    static const int workers = std::clamp(UsableProcessors(), 1, 64);
    return workers;
}

void Ranges(int n, int parts, int grain, const std::function<void(int, int)>& piece)
{
    parts = std::clamp(std::min(parts, n / std::max(grain, 1)), 1, std::max(n, 1));
    auto bound = [&](int i) { return int(int64_t(n) * i / parts); };
    // The calling thread takes the first range, the pool the others.
    const std::function<void(int)> task = [&](int k) { piece(bound(k + 1), bound(k + 2)); };
    const Crew crew(parts - 1, task);
    if (n > 0)
        piece(0, bound(1));
    for (int i = crew.Started() + 1; i < parts; ++i)
        piece(bound(i), bound(i + 1));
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
            // A unit has ended (or a strip is free again): what sleeping workers wait for.
            FEnded.Value.fetch_add(1, std::memory_order_seq_cst);
            FEnded.Value.notify_all();
            return runs;
        };
        for (int idle = 0;;) {
            // Read before looking for work: a unit that ends after the look changes it.
            const int ended = FEnded.Value.load(std::memory_order_seq_cst);
            if (FAbandoned.load(std::memory_order_relaxed))
                break;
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
            if (!Spin(idle++))
                FEnded.Value.wait(ended, std::memory_order_seq_cst);
        }
        // Every unit has ended once the last worker leaves: the reporting ends too.
        if (running.fetch_sub(1, std::memory_order_acq_rel) == 1)
            Raise(FTotal);
    };
    running.store(FThreads);
    if (FThreads == 1) {
        RunInline(ready, run, reportNew);
        return;
    }
    const Crew crew(FThreads, work);
    if (crew.Started() == 0) {
        RunInline(ready, run, reportNew);
        return;
    }
    try {
        // Workers that could not be started count as done at once.
        const int missing = FThreads - crew.Started();
        if (missing > 0 && running.fetch_sub(missing, std::memory_order_acq_rel) == missing)
            Raise(FTotal);
        for (int done = FDone.load(std::memory_order_acquire); done < FTotal;) {
            reportNew();
            FDone.wait(done, std::memory_order_acquire);
            done = FDone.load(std::memory_order_acquire);
        }
    } catch (...) {
        // The workers start no further unit; the crew waits for those at work.
        FAbandoned.store(true, std::memory_order_relaxed);
        FEnded.Value.fetch_add(1, std::memory_order_seq_cst);
        FEnded.Value.notify_all();
        throw;
    }
    reportNew();
}

// The units in the order of the wavefront, on the calling thread: each sweep
// runs the next unit of every strip that can start, so that neighbouring strips
// work on rows near each other. The leftmost strip left can always start.
void Pipeline::RunInline(const std::function<bool(int, int)>& ready, const std::function<void(int, int, int)>& run,
                         const std::function<void()>& reportNew)
{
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
    reportNew();
}

void Publish(Counter& counter, int value)
{
    counter.Value.store(value, std::memory_order_release);
    counter.Value.notify_all();
}

void WaitFor(const Counter& counter, int target)
{
    for (int turn = 0;; ++turn) {
        const int seen = counter.Value.load(std::memory_order_acquire);
        if (seen >= target)
            return;
        if (!Spin(turn))
            counter.Value.wait(seen, std::memory_order_acquire);
    }
}

} // namespace druvik::parallel
