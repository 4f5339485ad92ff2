#include "NewPicture.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <iterator>
#include <mutex>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace druvik {

namespace {

#if defined(__linux__)
constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kLarge = size_t(8) << 20; // smaller pictures come from the heap as usual

struct Mapping {
    char* Start;
    size_t Bytes;
};

// The memory of the last pictures let go, kept for the next pictures of their
// size: the operations replace a picture by one of the same size, and memory
// taken afresh costs a page fault at each first touch. At most two pictures'
// worth, and at most 256 MB, is kept.
class Kept {
public:
    static Kept& Instance()
    {
        static Kept* kept = new Kept; // never destroyed: pictures may outlive everything else
        return *kept;
    }

    char* Take(size_t bytes)
    {
        std::lock_guard lock(FMutex);
        // The one let go last first: its lines are the likeliest still in the caches.
        for (auto it = FFree.rbegin(); it != FFree.rend(); ++it)
            if (it->Bytes == bytes) {
                char* start = it->Start;
                FKeptBytes -= bytes;
                FFree.erase(std::next(it).base());
                return start;
            }
        return nullptr;
    }

    void Give(Mapping mapping)
    {
        std::deque<Mapping> gone;
        {
            std::lock_guard lock(FMutex);
            if (mapping.Bytes > kMostBytes) {
                gone.push_back(mapping);
            } else {
                FFree.push_back(mapping);
                FKeptBytes += mapping.Bytes;
                while (FFree.size() > kMost || FKeptBytes > kMostBytes) {
                    gone.push_back(FFree.front());
                    FKeptBytes -= FFree.front().Bytes;
                    FFree.pop_front();
                }
            }
        }
        for (const Mapping& m : gone)
            munmap(m.Start, m.Bytes);
    }

    void Release()
    {
        std::deque<Mapping> gone;
        {
            std::lock_guard lock(FMutex);
            gone.swap(FFree);
            FKeptBytes = 0;
        }
        for (const Mapping& m : gone)
            munmap(m.Start, m.Bytes);
    }

private:
    static constexpr size_t kMost = 2;
    static constexpr size_t kMostBytes = size_t(256) << 20;
    std::mutex FMutex;
    std::deque<Mapping> FFree;
    size_t FKeptBytes = 0;
};

// Whole huge pages, from a boundary of one; null when the system has no memory.
char* Map(size_t bytes)
{
    void* mapped = mmap(nullptr, bytes + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    auto* start = static_cast<char*>(mapped);
    const size_t head = (kHugePage - reinterpret_cast<uintptr_t>(start) % kHugePage) % kHugePage;
    if (head > 0)
        munmap(start, head);
    munmap(start + head + bytes, kHugePage - head);
    start += head;
    madvise(start, bytes, MADV_HUGEPAGE); // a hint: without huge pages the memory is as good
    return start;
}

void Release(void* info)
{
    auto* mapping = static_cast<Mapping*>(info);
    Kept::Instance().Give(*mapping);
    delete mapping;
}
#endif

} // namespace

QImage NewPicture(int W, int H)
{
#if defined(__linux__)
    const qsizetype bytesPerLine = qsizetype(W) * 4;
    const size_t bytes = size_t(bytesPerLine) * size_t(H > 0 ? H : 0);
    if (W > 0 && H > 0 && bytes >= kLarge && bytesPerLine <= INT32_MAX) {
        const size_t length = (bytes + kHugePage - 1) / kHugePage * kHugePage;
        char* start = Kept::Instance().Take(length);
        if (!start)
            start = Map(length);
        if (start) {
            auto* mapping = new Mapping{start, length};
            QImage picture(reinterpret_cast<uchar*>(start), W, H, bytesPerLine, QImage::Format_RGB32, Release, mapping);
            if (!picture.isNull())
                return picture;
            Release(mapping);
        }
    }
#endif
    QImage picture(W, H, QImage::Format_RGB32);
    if (picture.isNull() && W > 0 && H > 0)
        throw std::bad_alloc();
    return picture;
}

void ReleaseKeptPictures()
{
#if defined(__linux__)
    Kept::Instance().Release();
#endif
}

} // namespace druvik
