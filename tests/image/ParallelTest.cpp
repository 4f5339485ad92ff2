#include "image/kernels/Parallel.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sched.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace druvik;
using namespace std::chrono_literals;

namespace {

int AffinityCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    EXPECT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    return CPU_COUNT(&set);
}

// Writes `text` into root/relative, creating the folders on the way.
void Put(const QString& root, const QString& relative, const QByteArray& text)
{
    const QString path = root + "/" + relative;
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// The ids of the threads that ran `pieces` pieces of one Ranges call, each piece
// holding its thread until all have started (or a second has passed), so that
// no thread can run two of them.
std::set<std::thread::id> ThreadsOfRanges(int pieces)
{
    std::mutex mutex;
    std::set<std::thread::id> threads;
    std::atomic<int> started{0};
    parallel::Ranges(pieces, pieces, 1, [&](int, int) {
        ++started;
        const auto until = std::chrono::steady_clock::now() + 1s;
        while (started.load() < pieces && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        std::lock_guard lock(mutex);
        threads.insert(std::this_thread::get_id());
    });
    return threads;
}

double ProcessSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

} // namespace

TEST(Parallel, UsableProcessorsFollowTheAffinity)
{
    cpu_set_t all;
    CPU_ZERO(&all);
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    if (CPU_COUNT(&all) < 2)
        GTEST_SKIP() << "one processor only";
    // As `taskset -c` with two of the processors: two workers, not one per core.
    cpu_set_t two;
    CPU_ZERO(&two);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu)
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &two);
            ++taken;
        }
    ASSERT_EQ(sched_setaffinity(0, sizeof two, &two), 0);
    const int usable = parallel::UsableProcessors("/nonexistent", "/nonexistent");
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(usable, 2);
    EXPECT_EQ(parallel::UsableProcessors("/nonexistent", "/nonexistent"), CPU_COUNT(&all));
}

TEST(Parallel, UsableProcessorsFollowTheCgroupQuota)
{
    const int affinity = AffinityCount();
    struct Case {
        const char* name;
        QByteArray own;                                 // as /proc/self/cgroup
        std::vector<std::pair<QString, QByteArray>> files; // below the cgroup root
        int quota;                                      // processors the quota allows, 0 for none
    } cases[] = {
        {"v2, no quota", "0::/user.slice/app\n", {{"user.slice/app/cpu.max", "max 100000\n"}}, 0},
        {"v2, own quota rounded up", "0::/app\n", {{"app/cpu.max", "150000 100000\n"}}, 2},
        {"v2, a parent's quota is smaller",
         "0::/a/b\n",
         {{"a/b/cpu.max", "400000 100000\n"}, {"a/cpu.max", "100000 100000\n"}},
         1},
        {"v2 beside v1 hierarchies", "1:name=systemd:/\n0::/job\n", {{"unified/job/cpu.max", "50000 100000\n"}}, 1},
        {"v1 cpu,cpuacct",
         "4:memory:/x\n3:cpu,cpuacct:/x\n",
         {{"cpu,cpuacct/x/cpu.cfs_quota_us", "250000\n"}, {"cpu,cpuacct/x/cpu.cfs_period_us", "100000\n"}},
         3},
        {"v1 without a quota",
         "1:cpu:/x\n",
         {{"cpu/x/cpu.cfs_quota_us", "-1\n"}, {"cpu/x/cpu.cfs_period_us", "100000\n"}},
         0},
        // In a container the process's own path is not in its view: the root's quota holds.
        {"v1 path out of view",
         "1:cpu:/docker/0123abcd\n",
         {{"cpu/cpu.cfs_quota_us", "100000\n"}, {"cpu/cpu.cfs_period_us", "100000\n"}},
         1},
        {"unreadable values", "0::/app\n", {{"app/cpu.max", "lots 0\n"}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString root = dir.path() + "/cgroup";
        Put(dir.path(), "self-cgroup", c.own);
        for (const auto& [path, text] : c.files)
            Put(root, path, text);
        const int expected = c.quota > 0 ? std::min(affinity, c.quota) : affinity;
        EXPECT_EQ(parallel::UsableProcessors(root.toStdString(), (dir.path() + "/self-cgroup").toStdString()),
                  expected);
    }
}

TEST(Parallel, AThrowingPieceLeavesThePoolWhole)
{
    // The calling thread's piece throws while the pool's threads still work on
    // theirs: the exception leaves once they have ended, and the next operation
    // again has every thread.
    constexpr int parts = 4;
    std::atomic<int> ended{0};
    EXPECT_THROW(parallel::Ranges(parts, parts, 1,
                                  [&](int begin, int) {
                                      if (begin == 0)
                                          throw std::runtime_error("stopped");
                                      std::this_thread::sleep_for(50ms);
                                      ++ended;
                                  }),
                 std::runtime_error);
    EXPECT_EQ(ended.load(), parts - 1);
    EXPECT_EQ(ThreadsOfRanges(parts).size(), size_t(parts));
}

TEST(Parallel, AThrowingReportStopsThePipelineAndLeavesThePoolWhole)
{
    // The report throws at its first call: the workers start no further unit,
    // the exception leaves once the units at work have ended.
    constexpr int strips = 8, units = 50;
    std::atomic<int> running{0}, ran{0};
    bool overlapped = false;
    parallel::Pipeline pipe(strips, 4, strips * units);
    EXPECT_THROW(pipe.Run([](int) { return units; }, [](int, int) { return true; },
                          [&](int, int, int) {
                              ++running;
                              std::this_thread::sleep_for(1ms);
                              ++ran;
                              pipe.Raise(ran.load());
                              --running;
                          },
                          [](int) { throw std::runtime_error("stopped"); }),
                 std::runtime_error);
    overlapped = running.load() != 0;
    EXPECT_FALSE(overlapped) << "units still at work after Run left";
    EXPECT_LT(ran.load(), strips * units);
    EXPECT_EQ(ThreadsOfRanges(4).size(), 4u);

    // And a pipeline after it runs on all its workers.
    std::mutex mutex;
    std::set<int> workers;
    parallel::Pipeline next(strips, 4, strips * units);
    std::atomic<int> done{0};
    next.Run([](int) { return units; }, [](int, int) { return true; },
             [&](int, int, int worker) {
                 {
                     std::lock_guard lock(mutex);
                     workers.insert(worker);
                 }
                 std::this_thread::sleep_for(100us);
                 next.Raise(++done);
             },
             [](int) {});
    EXPECT_EQ(done.load(), strips * units);
    EXPECT_EQ(workers.size(), 4u);
}

TEST(Parallel, WaitingWorkersSleep)
{
    // Strip 0's only unit takes a while; strip 1's unit cannot start before it
    // has ended, and strip 2's waits inside for a counter strip 0 publishes. The
    // other workers and the waiting unit sleep meanwhile instead of keeping
    // processors busy.
    constexpr auto slow = 400ms;
    parallel::Counter published;
    std::atomic<bool> firstEnded{false};
    std::atomic<int> done{0};
    parallel::Pipeline pipe(3, 4, 3);
    const double before = ProcessSeconds();
    const auto start = std::chrono::steady_clock::now();
    pipe.Run([](int) { return 1; }, [&](int s, int) { return s != 1 || firstEnded.load(); },
             [&](int s, int, int) {
                 if (s == 0) {
                     std::this_thread::sleep_for(slow);
                     parallel::Publish(published, 1);
                     firstEnded = true;
                 } else if (s == 2) {
                     parallel::WaitFor(published, 1);
                 }
                 pipe.Raise(++done);
             },
             [](int) {});
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double busy = ProcessSeconds() - before;
    EXPECT_EQ(done.load(), 3);
    EXPECT_GE(wall, 0.39);
    // Four threads waiting 0.4 s while looping would take more than a second
    // of processor time (at least 0.8 s on two processors).
    EXPECT_LT(busy, 0.2) << "processor time while waiting: " << busy << " s in " << wall << " s";
}
