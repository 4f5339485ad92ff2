// druvik2-addfunction: runs library code of a plug-in library in a process of its own,
// so that a library that crashes, hangs or exits ends this helper and not Druvik2.
//
//   druvik2-addfunction LIBRARY NUMBER DESCRIPTOR SIZE PARENT
//   druvik2-addfunction LIBRARY names DESCRIPTOR SIZE PARENT
//
// LIBRARY is the absolute path of the plug-in library, DESCRIPTOR the inherited memfd of
// the region (see SharedPicture.h), SIZE the size Druvik2 made it and PARENT the process
// id of the helper's parent: Druvik2, which started it, or 1 in Druvik2's sandbox. With a NUMBER (1 to D2_ADDFUNCTIONS_MAX) the
// helper runs function<NUMBER> on the picture of the region in place, its result and the
// status going into the region's header; with "names" it reads the library's count, its
// name records and which of its numbered functions it exports into the region.
#include "D2AddFunctions.h"
#include "HostGuard.h"
#include "PictureDecoder.h"
#include "SharedPicture.h"
#include "files/SystemErrorReason.h"

#include <dlfcn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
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

template <typename Header>
int Fail(Header& header, int code, const std::string& text)
{
    std::memset(header.Message, 0, sizeof header.Message);
    std::memcpy(header.Message, text.data(), std::min(text.size(), sizeof header.Message - 1));
    header.Status = spsFailed;
    std::fprintf(stderr, "druvik2-addfunction: %s\n", text.c_str());
    return code;
}

// The library, loaded: its constructors are the first of its code to run.
template <typename Header>
void* OpenLibrary(Header& header, const char* path)
{
    header.Status = spsCalled;
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* why = dlerror();
        Fail(header, ahxLibrary, why ? why : "библиотека не загружается");
    }
    return library;
}

// Whatever the library left behind (threads, handlers at exit) does not get to run on:
// the answer is in the region, flushed since the mapping is shared.
[[noreturn]] void Finish()
{
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(0);
}

int RunFunction(SharedPictureHeader& header, void* base, uint64_t size, const char* path, int number)
{
    if (header.Magic != SharedPictureMagic || header.Version != SharedPictureVersion || header.Size != size ||
        SharedPictureSize(header.Width, header.Height) != size) {
        std::fprintf(stderr, "druvik2-addfunction: the shared memory holds no picture of its size\n");
        return ahxMemory;
    }
    header.Status = spsNotRun;
    void* library = OpenLibrary(header, path);
    if (library == nullptr)
        return ahxLibrary;
    const std::string name = "function" + std::to_string(number);
    auto function = reinterpret_cast<TAddFunction>(dlsym(library, name.c_str()));
    if (function == nullptr)
        return Fail(header, ahxFunction, "в библиотеке нет функции " + name);

    D2Picture picture{header.Width, header.Height, header.Width, nullptr};
    if (header.Width > 0 && header.Height > 0)
        picture.Pixels = reinterpret_cast<uint32_t*>(static_cast<char*>(base) + sizeof(SharedPictureHeader));
    else
        picture = D2Picture{0, 0, 0, nullptr};
    // The function must store its result; a defined value all the same.
    double result = 0;
    function(&result, &picture);
    header.Result = result;
    header.Status = spsDone;
    Finish();
}

int ReadNames(SharedNames& header, uint64_t size, const char* path)
{
    if (header.Magic != SharedNamesMagic || header.Version != SharedPictureVersion || header.Size != size ||
        size != sizeof(SharedNames)) {
        std::fprintf(stderr, "druvik2-addfunction: the shared memory holds no list of functions\n");
        return ahxMemory;
    }
    header.Status = spsNotRun;
    void* library = OpenLibrary(header, path);
    if (library == nullptr)
        return ahxLibrary;
    // A required symbol, or nullptr with the loader's reason in the header.
    auto required = [&](const char* symbol) {
        dlerror();
        void* address = dlsym(library, symbol);
        if (address == nullptr) {
            const char* why = dlerror();
            Fail(header, ahxFunction, why ? std::string(why) : std::string("в библиотеке нет функции ") + symbol);
        }
        return address;
    };
    auto getN = reinterpret_cast<TGetNAddFunctions>(required("Get_N_D2AddFunctions"));
    if (getN == nullptr)
        return ahxFunction;
    auto getNames = reinterpret_cast<TGetNamesAddFunctions>(required("Get_Names_D2AddFunctions"));
    if (getNames == nullptr)
        return ahxFunction;
    const int32_t n = getN();
    const TAddFunctionName* names = getNames();
    header.Count = n;
    // Only as many functions as a program uses; none when the names are missing.
    const int count = n <= 0 ? 0 : std::min<int32_t>(n, D2_ADDFUNCTIONS_MAX);
    if (count > 0 && names == nullptr)
        return Fail(header, ahxFunction, "Get_Names_D2AddFunctions не дает записей с именами функций");
    if (count > 0)
        std::memcpy(header.Names, names, sizeof(TAddFunctionName) * size_t(count));
    for (int k = 1; k <= count; ++k)
        header.Exported[k - 1] = dlsym(library, ("function" + std::to_string(k)).c_str()) != nullptr;
    header.Status = spsDone;
    Finish();
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc >= 2 && std::strcmp(argv[1], "picture") == 0)
        return druvik::RunPictureDecoder(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "picture-ready") == 0)
        return druvik::RunReadyPictureDecoder(argc, argv);
    int number = 0, fd = -1;
    uint64_t size = 0;
    pid_t parent = 0;
    const bool names = argc == 6 && std::strcmp(argv[2], "names") == 0;
    if (argc != 6 || argv[1][0] != '/' || !(names || ParseNumber(argv[2], 1, D2_ADDFUNCTIONS_MAX, number)) ||
        !ParseNumber(argv[3], 0, 1 << 20, fd) ||
        !ParseNumber(argv[4], uint64_t(sizeof(SharedPictureHeader)), UINT64_MAX, size) ||
        !ParseNumber(argv[5], pid_t(1), pid_t(INT32_MAX), parent)) {
        std::fprintf(stderr, "usage: druvik2-addfunction /LIBRARY NUMBER|names DESCRIPTOR SIZE PARENT\n");
        return ahxUsage;
    }
    // Never outlive Druvik2, never reach it through a process group, never take its
    // processor; not started at all when it has already gone (then the helper has
    // another parent by now).
    if (!GuardHostProcess(parent))
        return ahxUsage;

    // The region must be exactly the size Druvik2 gave before anything of it is read.
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || uint64_t(st.st_size) != size || size > SIZE_MAX) {
        std::fprintf(stderr, "druvik2-addfunction: the shared memory is missing or of a wrong size\n");
        return ahxMemory;
    }
    void* base = mmap(nullptr, size_t(size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (base == MAP_FAILED) {
        std::fprintf(stderr, "druvik2-addfunction: mmap: %s\n", SystemErrorReason(errno).c_str());
        return ahxMemory;
    }
    close(fd); // the mapping stays; the library gets no descriptor to play with
    if (names)
        return ReadNames(*static_cast<SharedNames*>(base), size, argv[1]);
    return RunFunction(*static_cast<SharedPictureHeader*>(base), base, size, argv[1], number);
}
