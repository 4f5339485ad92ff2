#pragma once
// The shared memory through which Druvik2 hands a picture to the helper program
// druvik2-addfunction and gets the picture and the result of a user function back.
//
// One memfd holds a SharedPictureHeader followed by Height rows of Width 32-bit pixels
// (no padding between rows). Druvik2 creates it, writes the header and the pixels,
// seals it against shrinking and growing, and passes its descriptor number to the
// helper. The helper checks the header against the region's size before it touches a
// pixel; Druvik2 checks it again when the helper has ended and reads nothing but the
// result, the status and the pixels of the size it wrote itself.
//
// At start Druvik2 reads the library's count and names the same way, through a region
// holding one SharedNames, so that a library that crashes or hangs there (or in its
// constructors) ends the helper and not the program.
#include "D2AddFunctions.h"

#include <cstddef>
#include <cstdint>

namespace druvik {

inline constexpr uint32_t SharedPictureMagic = 0x44324146; // "D2AF"
inline constexpr uint32_t SharedPictureVersion = 2;
inline constexpr std::size_t SharedPictureMessageSize = 512;

// What the helper has done, in SharedPictureHeader::Status and SharedNames::Status.
enum SharedPictureStatus : uint32_t {
    spsNotRun = 0,  // the library was not reached: the helper's own exit codes apply
    spsDone = 1,    // the function returned; Result holds what it stored
    spsFailed = 2,  // the helper could not run the function; Message says why
    spsCalled = 3,  // the library's code runs (from its loading on): any end from now on,
                    // an exit code of 64 to 67 included, is the library's
};

struct SharedPictureHeader {
    uint32_t Magic;
    uint32_t Version;
    uint64_t Size;     // bytes of the whole region, header included
    int32_t Width;
    int32_t Height;
    uint32_t Status;
    uint32_t Reserved;
    double Result;
    char Message[SharedPictureMessageSize]; // UTF-8, zero-terminated
};

// The size of a region for a picture of Width x Height pixels, or 0 when the numbers are
// negative or the size does not fit.
inline uint64_t SharedPictureSize(int64_t Width, int64_t Height)
{
    if (Width < 0 || Height < 0)
        return 0;
    const uint64_t pixels = uint64_t(Width) * uint64_t(Height);
    if (Width != 0 && pixels / uint64_t(Width) != uint64_t(Height))
        return 0;
    if (pixels > (UINT64_MAX - sizeof(SharedPictureHeader)) / 4)
        return 0;
    return sizeof(SharedPictureHeader) + pixels * 4;
}

// The region of the start: what the library reports of its functions.
inline constexpr uint32_t SharedNamesMagic = 0x44324E4D; // "D2NM"

struct SharedNames {
    uint32_t Magic;
    uint32_t Version;  // SharedPictureVersion
    uint64_t Size;     // sizeof(SharedNames)
    uint32_t Status;
    int32_t Count;     // Get_N_D2AddFunctions() as it returned
    uint8_t Exported[D2_ADDFUNCTIONS_MAX]; // entry k - 1 is 1 when function<k> is exported
    char Message[SharedPictureMessageSize]; // UTF-8, zero-terminated
    TAddFunctionName Names[D2_ADDFUNCTIONS_MAX]; // the first min(Count, D2_ADDFUNCTIONS_MAX) records
};

// The helper's exit codes besides 0 (the function returned). They are the helper's own
// only while the status is spsNotRun: a library may exit with any code.
enum AddFunctionHostExit : int {
    ahxUsage = 64,    // wrong arguments, or the parent named is no longer the parent
    ahxMemory = 65,   // the shared memory is missing, of a wrong size or not a picture
    ahxLibrary = 66,  // the library cannot be opened
    ahxFunction = 67, // the library does not export the function
};

} // namespace druvik
