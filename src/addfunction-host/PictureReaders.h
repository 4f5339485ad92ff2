#pragma once
// The helper's own readers for the kinds that the program opens most and that Qt's readers
// decode slowly or not exactly: uncompressed BMP and TIFF of the common layouts. Each
// decodes straight into the pixels it is handed (the memfd that goes back to Druvik2),
// 0xFFRRGGBB without padding, and leaves every other layout to Qt's reader.
#include <cstdint>
#include <functional>
#include <string>

namespace druvik {

// Gives the memory for a picture of Width x Height pixels; does not return when there is
// none (the helper then answers with the reason).
using PixelAllocator = std::function<uint32_t*(int Width, int Height)>;

enum class ReadOutcome {
    Done,    // the picture is in the pixels
    NotMine, // a layout this reader leaves to Qt's; nothing was allocated
    Failed,  // damaged or unreadable: Error says why
};

struct ReadResult {
    ReadOutcome Outcome = ReadOutcome::NotMine;
    int Width = 0, Height = 0;
    std::string Error;
};

// BMP with a 40-, 108- or 124-byte header: 24-bit, 32-bit without alpha, 16-bit of five
// bits a colour (or six for green), uncompressed; the 16-bit colours widen by repeating
// their high bits, so white stays exactly white.
ReadResult ReadBmp(int Fd, int64_t Size, const PixelAllocator& Allocate);

// TIFF, the first picture of the file: 8- and 16-bit grey, 8- and 16-bit RGB, 8-bit
// palette, in strips or tiles, uncompressed or compressed without loss; the colours as
// Qt's reader gives them (16-bit values to 8 by (v + 128) / 257, palette entries by their
// high byte). Libtiff's warnings and errors go to its handlers, which the helper sets.
ReadResult ReadTiff(int Fd, int64_t Size, const PixelAllocator& Allocate);

} // namespace druvik
