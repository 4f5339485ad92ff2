// Counts the heap bytes and the anonymous mappings that the program holds, for the
// peak memory of an operation: the allocation functions here stand in front of the
// C library's own.
#include "BenchSupport.h"

#include <malloc.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

namespace {

// The bytes the heap holds now and at its peak since the last reset, counted by
// the allocation functions below, which stand in front of the C library's own.
std::atomic<long long> HeapBytes{0};
std::atomic<long long> HeapPeak{0};

long long Usable(void* p) { return static_cast<long long>(malloc_usable_size(p)); }

void Grow(long long size)
{
    const long long now = HeapBytes.fetch_add(size) + size;
    long long peak = HeapPeak.load(std::memory_order_relaxed);
    while (now > peak && !HeapPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

void* Counted(void* p)
{
    if (p)
        Grow(Usable(p));
    return p;
}

// Anonymous mappings made directly (the C library's allocator maps its large
// blocks through its own internal calls, which these do not see).
struct Mapped {
    std::atomic<void*> address{nullptr};
    size_t length = 0;
};
Mapped Mappings[256];

void AddMapping(void* address, size_t length)
{
    for (Mapped& m : Mappings) {
        void* expected = nullptr;
        if (m.address.compare_exchange_strong(expected, address)) {
            m.length = length;
            Grow((long long)length);
            return;
        }
    }
}

// A mapping may be given back in parts (a program that wants an aligned block
// maps more and gives back both ends): the part is taken off what is counted.
void RemoveMapping(void* address, size_t length)
{
    const auto from = reinterpret_cast<uintptr_t>(address), to = from + length;
    for (Mapped& m : Mappings) {
        const auto start = reinterpret_cast<uintptr_t>(m.address.load());
        if (!start)
            continue;
        const uintptr_t end = start + m.length;
        if (to <= start || from >= end)
            continue;
        const uintptr_t cutFrom = from > start ? from : start, cutTo = to < end ? to : end;
        HeapBytes.fetch_sub((long long)(cutTo - cutFrom));
        if (cutFrom == start && cutTo == end) {
            m.address.store(nullptr);
        } else if (cutFrom == start) {
            m.length = end - cutTo;
            m.address.store(reinterpret_cast<void*>(cutTo));
        } else {
            m.length -= cutTo - cutFrom; // the end, or a hole counted off the end
        }
    }
}

} // namespace

extern "C" {
void* mmap(void* address, size_t length, int protection, int flags, int fd, off_t offset)
{
    void* p = reinterpret_cast<void*>(syscall(SYS_mmap, address, length, protection, flags, fd, offset));
    if (p != MAP_FAILED && (flags & MAP_ANONYMOUS) && !(flags & MAP_FIXED))
        AddMapping(p, length);
    return p;
}
int munmap(void* address, size_t length)
{
    RemoveMapping(address, length);
    return int(syscall(SYS_munmap, address, length));
}

void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);

void* malloc(size_t size) { return Counted(__libc_malloc(size)); }
void* calloc(size_t n, size_t size) { return Counted(__libc_calloc(n, size)); }
void free(void* p)
{
    if (p)
        HeapBytes.fetch_sub(Usable(p));
    __libc_free(p);
}
void* realloc(void* p, size_t size)
{
    const long long old = p ? Usable(p) : 0;
    void* q = __libc_realloc(p, size);
    if (q || size == 0) {
        HeapBytes.fetch_sub(old);
        Counted(q);
    }
    return q;
}
void* memalign(size_t alignment, size_t size) { return Counted(__libc_memalign(alignment, size)); }
void* aligned_alloc(size_t alignment, size_t size) { return Counted(__libc_memalign(alignment, size)); }
void* valloc(size_t size) { return Counted(__libc_memalign(size_t(sysconf(_SC_PAGESIZE)), size)); }
int posix_memalign(void** out, size_t alignment, size_t size)
{
    void* p = __libc_memalign(alignment, size);
    if (!p && size)
        return ENOMEM;
    *out = Counted(p);
    return 0;
}
}

namespace druvik::bench {

long long PeakExtraBytes(const std::function<void()>& work)
{
    const long long before = HeapBytes.load();
    HeapPeak.store(before);
    work();
    return HeapPeak.load() - before;
}

} // namespace druvik::bench
