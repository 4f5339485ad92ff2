#pragma once
// Runs a piece of a test with little memory to be had: the address space of the process is
// limited to what it uses now and a little more, then given back.
#include <QFile>
#include <QSemaphore>
#include <QThreadPool>

#include <functional>

#include <sys/resource.h>
#include <unistd.h>

namespace druvik::test {

// Starts every thread of Qt's global pool and keeps them: Qt paints large areas on that
// pool and waits for its tasks, so a thread it could not start under the limit would
// leave the painting waiting for good.
inline void KeepQtPoolThreads()
{
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->setExpiryTimeout(-1);
    const int threads = pool->maxThreadCount();
    // Static: a task may still be inside release() when the wait for it returns.
    static QSemaphore started, release, done;
    for (int i = 0; i < threads; ++i)
        pool->start([] {
            started.release();
            release.acquire();
            done.release();
        });
    started.acquire(threads);
    release.release(threads);
    done.acquire(threads);
}

// Runs run with the address space limited to its present size and Extra bytes more; false
// (run not run) where no such limit can be set: an AddressSanitizer build reserves terabytes
// of address space up front, and a hard limit may be lower already.
inline bool WithLittleMemory(unsigned long long Extra, const std::function<void()>& run)
{
#if defined(__SANITIZE_ADDRESS__)
    (void)Extra;
    (void)run;
    return false;
#else
    KeepQtPoolThreads();
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return false;
    const long long pages = statm.readAll().split(' ').value(0).toLongLong();
    rlimit old{};
    if (pages <= 0 || getrlimit(RLIMIT_AS, &old) != 0)
        return false;
    rlimit low = old;
    low.rlim_cur = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + rlim_t(Extra);
    if ((old.rlim_cur != RLIM_INFINITY && old.rlim_cur < low.rlim_cur) || setrlimit(RLIMIT_AS, &low) != 0)
        return false;
    run();
    setrlimit(RLIMIT_AS, &old);
    return true;
#endif
}

} // namespace druvik::test
