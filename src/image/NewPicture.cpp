#include "NewPicture.h"

#include <QColorSpace>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace druvik {

namespace {

#if defined(__linux__)
constexpr size_t HugePage = size_t(2) << 20;
constexpr size_t Large = size_t(8) << 20; // smaller pictures come from the heap as usual

struct Mapping {
    char* Start;
    size_t Bytes;
};

// The memory of the last pictures let go, kept for the next pictures of their
// size: the operations replace a picture by one of the same size, and memory
// taken afresh costs a page fault at each first touch. At most two pictures'
// worth, and at most 256 MB, is kept, until ReleaseKeptPictures. (Marking it
// as the system's to take back, MADV_FREE, makes its next writing cost about
// as much as fresh memory.)
class KeptPictureMemory {
public:
    static KeptPictureMemory& Instance()
    {
        static auto* kept = new KeptPictureMemory; // never destroyed: pictures may outlive everything else
        return *kept;
    }

    char* Take(size_t bytes)
    {
        std::lock_guard lock(FMutex);
        // The one let go last first: its lines are the likeliest still in the caches.
        for (size_t i = FCount; i-- > 0;)
            if (FFree[i].Bytes == bytes) {
                char* start = FFree[i].Start;
                FKeptBytes -= bytes;
                std::move(FFree.begin() + i + 1, FFree.begin() + FCount, FFree.begin() + i);
                --FCount;
                return start;
            }
        return nullptr;
    }

    // Takes the memory of a picture let go; allocates nothing, so that letting
    // a picture go cannot fail.
    void Give(Mapping mapping) noexcept
    {
        if (mapping.Bytes > MostBytes) {
            munmap(mapping.Start, mapping.Bytes);
            return;
        }
        std::array<Mapping, Most> gone;
        size_t goneCount = 0;
        {
            std::lock_guard lock(FMutex);
            // The oldest leave first.
            while (FCount > 0 && (FCount == Most || FKeptBytes + mapping.Bytes > MostBytes)) {
                gone[goneCount++] = FFree[0];
                FKeptBytes -= FFree[0].Bytes;
                std::move(FFree.begin() + 1, FFree.begin() + FCount, FFree.begin());
                --FCount;
            }
            FFree[FCount++] = mapping;
            FKeptBytes += mapping.Bytes;
        }
        for (size_t i = 0; i < goneCount; ++i)
            munmap(gone[i].Start, gone[i].Bytes);
    }

    void Release()
    {
        std::array<Mapping, Most> gone;
        size_t goneCount = 0;
        {
            std::lock_guard lock(FMutex);
            gone = FFree;
            goneCount = FCount;
            FCount = 0;
            FKeptBytes = 0;
        }
        for (size_t i = 0; i < goneCount; ++i)
            munmap(gone[i].Start, gone[i].Bytes);
    }

private:
    static constexpr size_t Most = 2;
    static constexpr size_t MostBytes = size_t(256) << 20;
    std::mutex FMutex;
    std::array<Mapping, Most> FFree{}; // the oldest first
    size_t FCount = 0;
    size_t FKeptBytes = 0;
};

// Whole huge pages, from a boundary of one; null when the system has no memory.
char* Map(size_t bytes)
{
    void* mapped = mmap(nullptr, bytes + HugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    auto* start = static_cast<char*>(mapped);
    const size_t head = (HugePage - reinterpret_cast<uintptr_t>(start) % HugePage) % HugePage;
    if (head > 0)
        munmap(start, head);
    munmap(start + head + bytes, HugePage - head);
    start += head;
    madvise(start, bytes, MADV_HUGEPAGE); // a hint: without huge pages the memory is as good
    return start;
}

void Release(void* info)
{
    const std::unique_ptr<Mapping> mapping(static_cast<Mapping*>(info));
    KeptPictureMemory::Instance().Give(*mapping);
}
#endif

} // namespace

QImage NewPicture(int W, int H)
{
#if defined(__linux__)
    const qsizetype bytesPerLine = qsizetype(W) * 4;
    const size_t bytes = size_t(bytesPerLine) * size_t(H > 0 ? H : 0);
    if (W > 0 && H > 0 && bytes >= Large && bytesPerLine <= INT32_MAX) {
        const size_t length = (bytes + HugePage - 1) / HugePage * HugePage;
        // The bookkeeping first: when it cannot be had, no memory is taken yet.
        auto mapping = std::make_unique<Mapping>(Mapping{nullptr, length});
        mapping->Start = KeptPictureMemory::Instance().Take(length);
        if (!mapping->Start)
            mapping->Start = Map(length);
        if (mapping->Start) {
            QImage picture;
            try {
                picture = QImage(reinterpret_cast<uchar*>(mapping->Start), W, H, bytesPerLine, QImage::Format_RGB32,
                                 Release, mapping.get());
            } catch (...) {
                KeptPictureMemory::Instance().Give(*mapping);
                throw;
            }
            if (!picture.isNull()) {
                mapping.release(); // the picture gives it back
                return picture;
            }
            KeptPictureMemory::Instance().Give(*mapping);
        }
    }
#endif
    QImage picture(W, H, QImage::Format_RGB32);
    if (picture.isNull() && W > 0 && H > 0)
        throw std::bad_alloc();
    return picture;
}

QImage NewPictureCopy(const QImage& Source)
{
    if (Source.format() != QImage::Format_RGB32)
        return QImage();
    QImage copy = NewPicture(Source.width(), Source.height());
    for (int y = 0; y < Source.height(); ++y)
        std::memcpy(copy.scanLine(y), Source.constScanLine(y), size_t(Source.width()) * 4);
    CopyPictureInfo(Source, copy);
    return copy;
}

void CopyPictureInfo(const QImage& From, QImage& To)
{
    To.setDotsPerMeterX(From.dotsPerMeterX());
    To.setDotsPerMeterY(From.dotsPerMeterY());
    To.setOffset(From.offset());
    To.setDevicePixelRatio(From.devicePixelRatio());
    To.setColorSpace(From.colorSpace());
    for (const QString& key : From.textKeys())
        To.setText(key, From.text(key));
}

void ReleaseKeptPictures()
{
#if defined(__linux__)
    KeptPictureMemory::Instance().Release();
#endif
}

} // namespace druvik
