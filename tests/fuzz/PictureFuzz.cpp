// libFuzzer target: what the program itself reads of a picture file of every extension it
// opens, before (or instead of) a decoder: the header and structure checks that decide
// whether a file reaches the helper, the length of a metafile it hands on, and the PCX
// file read header first. The first byte picks the extension, the rest is the file. The
// decoders themselves run in the helper process, whose end the program survives.
#include "image/PCXFile.h"
#include "image/PictureHeaders.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

enum Extension { Bmp, Jpg, Gif, Tif, Png, Emf, Wmf, Ico, Pcx, Count };

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const int extension = data[0] % Count;
    const uint8_t* file = data + 1;
    const int64_t length = int64_t(size - 1);
    // The file through a descriptor, as the program reads it.
    static const int fd = memfd_create("picture-fuzz", 0);
    if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, file, size_t(length), 0) != length)
        std::abort();
    if (extension == Pcx) {
        QString error;
        try {
            druvik::ReadPcxFile(fd, length, error);
        } catch (const druvik::PCXError&) {
        }
        return 0;
    }
    const druvik::PictureCheck check = druvik::CheckPictureFile(fd, length);
    const druvik::PictureCheck same = druvik::CheckPictureBytes(file, length);
    if (check.Content != same.Content || check.Error != same.Error || check.Needed != same.Needed) {
        std::fprintf(stderr, "the file and the bytes were checked apart\n");
        std::abort();
    }
    if (check.Needed < 0 || check.Needed > length) {
        std::fprintf(stderr, "a length to read outside the file: %lld of %lld\n", (long long)check.Needed, (long long)length);
        std::abort();
    }
    return 0;
}
