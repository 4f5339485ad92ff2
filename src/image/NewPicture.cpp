#include "NewPicture.h"

#include <cstddef>
#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace druvik {

namespace {

#if defined(__linux__)
constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kLarge = size_t(8) << 20; // smaller pictures come from the heap as usual

struct Mapping {
    void* Start;
    size_t Bytes;
};

void Unmap(void* info)
{
    auto* mapping = static_cast<Mapping*>(info);
    munmap(mapping->Start, mapping->Bytes);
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
        // Whole huge pages, from a boundary of one.
        const size_t length = (bytes + kHugePage - 1) / kHugePage * kHugePage;
        void* mapped = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped != MAP_FAILED) {
            auto* start = static_cast<char*>(mapped);
            const size_t head = (kHugePage - reinterpret_cast<uintptr_t>(start) % kHugePage) % kHugePage;
            if (head > 0)
                munmap(start, head);
            if (kHugePage - head > 0)
                munmap(start + head + length, kHugePage - head);
            start += head;
            madvise(start, length, MADV_HUGEPAGE); // a hint: without huge pages the memory is as good
            auto* mapping = new Mapping{start, length};
            QImage picture(reinterpret_cast<uchar*>(start), W, H, bytesPerLine, QImage::Format_RGB32, Unmap, mapping);
            if (!picture.isNull())
                return picture;
            Unmap(mapping);
        }
    }
#endif
    return QImage(W, H, QImage::Format_RGB32);
}

} // namespace druvik
