// libFuzzer target: the picture helper's own readers (BMP, TIFF through libtiff), which
// decode hostile files in the helper process. The first byte picks the reader, the rest is
// the file; a picture they say they read must be of the size they gave.
#include "addfunction-host/PictureReaders.h"

#include <tiffio.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    static const int fd = [] {
        TIFFSetWarningHandler(nullptr);
        TIFFSetErrorHandler(nullptr);
        return memfd_create("readers-fuzz", 0);
    }();
    const int64_t length = int64_t(size - 1);
    if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, data + 1, size_t(length), 0) != length)
        std::abort();
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    // At most 16 megapixels: a larger picture is refused as memory would be.
    const druvik::PixelAllocator allocate = [&](int w, int h) {
        if (w <= 0 || h <= 0 || int64_t(w) * h > (int64_t(16) << 20))
            throw std::bad_alloc();
        width = w;
        height = h;
        pixels.assign(size_t(w) * size_t(h), 0);
        return pixels.data();
    };
    druvik::ReadResult r;
    try {
        r = data[0] % 2 == 0 ? druvik::ReadBmp(fd, length, allocate) : druvik::ReadTiff(fd, length, allocate);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    if (r.Outcome == druvik::ReadOutcome::Done && (r.Width != width || r.Height != height)) {
        std::fprintf(stderr, "the reader gave %d x %d for a picture of %d x %d\n", r.Width, r.Height, width, height);
        std::abort();
    }
    return 0;
}
