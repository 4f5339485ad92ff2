// druvik2-addfunction: runs one user function of a plug-in library in a process of its
// own, so that a function that crashes ends this helper and not Druvik2.
//
//   druvik2-addfunction LIBRARY NUMBER DESCRIPTOR SIZE
//
// LIBRARY is the absolute path of the plug-in library, NUMBER the function's number
// (function<NUMBER>, 1 to D2_ADDFUNCTIONS_MAX), DESCRIPTOR the inherited memfd that holds
// the picture (see SharedPicture.h) and SIZE the size Druvik2 made it. The function works
// on the pixels in place; its result and the status go into the region's header.
#include "D2AddFunctions.h"
#include "SharedPicture.h"

#include <dlfcn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

using namespace druvik;

// A whole decimal number of the given range, or false.
template <typename T>
bool ParseNumber(const char* text, T min, T max, T& value)
{
    const std::string_view s(text);
    if (s.empty() || (s.size() > 1 && s[0] == '0'))
        return false;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    return ec == std::errc() && end == s.data() + s.size() && value >= min && value <= max;
}

void SetMessage(TSharedPictureHeader& header, const std::string& text)
{
    std::memset(header.Message, 0, sizeof header.Message);
    std::memcpy(header.Message, text.data(), std::min(text.size(), sizeof header.Message - 1));
}

int Fail(TSharedPictureHeader& header, int code, const std::string& text)
{
    SetMessage(header, text);
    header.Status = spsFailed;
    std::fprintf(stderr, "druvik2-addfunction: %s\n", text.c_str());
    return code;
}

} // namespace

int main(int argc, char* argv[])
{
    int number = 0, fd = -1;
    uint64_t size = 0;
    if (argc != 5 || argv[1][0] != '/' || !ParseNumber(argv[2], 1, D2_ADDFUNCTIONS_MAX, number) ||
        !ParseNumber(argv[3], 0, 1 << 20, fd) ||
        !ParseNumber(argv[4], uint64_t(sizeof(TSharedPictureHeader)), UINT64_MAX, size)) {
        std::fprintf(stderr, "usage: druvik2-addfunction /LIBRARY NUMBER DESCRIPTOR SIZE\n");
        return ahxUsage;
    }

    // The region must be exactly the size Druvik2 gave before anything of it is read.
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || uint64_t(st.st_size) != size || size > SIZE_MAX) {
        std::fprintf(stderr, "druvik2-addfunction: the shared picture is missing or of a wrong size\n");
        return ahxMemory;
    }
    void* base = mmap(nullptr, size_t(size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (base == MAP_FAILED) {
        std::fprintf(stderr, "druvik2-addfunction: mmap: %s\n", std::strerror(errno));
        return ahxMemory;
    }
    close(fd); // the mapping stays; the function gets no descriptor to play with
    auto& header = *static_cast<TSharedPictureHeader*>(base);
    if (header.Magic != kSharedPictureMagic || header.Version != kSharedPictureVersion || header.Size != size ||
        SharedPictureSize(header.Width, header.Height) != size) {
        std::fprintf(stderr, "druvik2-addfunction: the shared memory holds no picture of its size\n");
        return ahxMemory;
    }
    header.Status = spsNotRun;

    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* why = dlerror();
        return Fail(header, ahxLibrary, why ? why : "the library cannot be opened");
    }
    const std::string name = "function" + std::to_string(number);
    dlerror();
    auto function = reinterpret_cast<TAddFunction>(dlsym(library, name.c_str()));
    if (function == nullptr)
        return Fail(header, ahxFunction, "the library does not export " + name);

    D2Picture picture{header.Width, header.Height, header.Width, nullptr};
    if (header.Width > 0 && header.Height > 0)
        picture.Pixels = reinterpret_cast<uint32_t*>(static_cast<char*>(base) + sizeof(TSharedPictureHeader));
    else
        picture = D2Picture{0, 0, 0, nullptr};
    // The function must store its result; a defined value all the same.
    double result = 0;
    function(&result, &picture);
    header.Result = result;
    header.Status = spsDone;
    // Whatever the function left behind (threads, handlers at exit) does not get to run
    // on: the answer is in the region, flushed since the mapping is shared.
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(0);
}
