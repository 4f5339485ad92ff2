/*
 * Decodes an uncompressed BMP into 32-bit pixels 0xFFRRGGBB, reading only by position with pread,
 * so the descriptor's file offset is neither used nor moved. ReadBmp checks the file and info
 * headers and picks one of four layouts: 24-bit, 32-bit with a 40-byte header, or 16-bit as 555 or
 * 565. It then checks that the file holds every row, asks Allocate for the picture and fills it
 * band by band. A layout it does not read returns the result as first constructed; a file too
 * short or unreadable gives Failed with a message.
 */
#include "PictureReaders.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace druvik {

namespace {

// Little-endian: bytes 0x36 0x00 give 54.
uint32_t Le16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t Le32(const uint8_t* p) { return Le16(p) | Le16(p + 2) << 16; }

// Reads Length bytes at Offset; false when the file ends first or cannot be read.
bool ReadExactly(int Fd, int64_t Offset, void* Buffer, size_t Length)
{
    size_t done = 0;
    while (done < Length) {
        // Each pass resumes at Offset + done, so a short read continues where it stopped.
        const ssize_t n = pread(Fd, static_cast<char*>(Buffer) + done, Length - done, off_t(Offset + int64_t(done)));
        if (n < 0 && errno == EINTR)
            continue;
        // A result of 0 is the end of the file before Length bytes came.
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

// A five- or six-bit value widened to eight bits by repeating its high bits.
inline uint32_t Widen5(uint32_t v) { return (v << 3) | (v >> 2); }
// Widen5(31) = 248 | 7 = 255 and Widen5(0) = 0, so the full five-bit range spans 0 to 255.
inline uint32_t Widen6(uint32_t v) { return (v << 2) | (v >> 4); }

} // namespace

ReadResult ReadBmp(int Fd, int64_t Size, const PixelAllocator& Allocate)
{
    ReadResult result;
    uint8_t header[14 + 124] = {};
    // At most 138 bytes are read; a file of 54 to 137 bytes fills only that much, and the rest of
    // header stays zero.
    if (Size < 14 + 40 || !ReadExactly(Fd, 0, header, size_t(std::min<int64_t>(Size, sizeof header))))
        return result;
    const uint32_t infoSize = Le32(header + 14);
    if (infoSize != 40 && infoSize != 108 && infoSize != 124)
        return result;
    const int64_t offBits = Le32(header + 10);
    const int64_t width = int32_t(Le32(header + 18));
    // A negative height marks rows stored top to bottom.
    const int64_t rawHeight = int32_t(Le32(header + 22));
    const uint32_t planes = Le16(header + 26), bits = Le16(header + 28), compression = Le32(header + 30);
    const bool topDown = rawHeight < 0;
    const int64_t height = topDown ? -rawHeight : rawHeight;
    // The width bound keeps width * 4 within 31 bits.
    if (planes != 1 || width <= 0 || height <= 0 || width > 0x7FFFFFFF / 4 || height > 0x7FFFFFFF)
        return result;
    // The layouts read here; masks from the header (after a 40-byte one, from the three
    // words that follow it).
    enum { Rgb24, Rgb32, Rgb555, Rgb565 } layout;
    if (bits == 24 && compression == 0) {
        layout = Rgb24;
    } else if (bits == 32 && compression == 0 && infoSize == 40) {
        layout = Rgb32;
    } else if (bits == 16 && compression == 0) {
        layout = Rgb555;
    } else if (bits == 16 && compression == 3) {
        uint8_t masks[16] = {};
        // The masks start at offset 54 either way: after a 40-byte header they follow it, in a
        // 108- or 124-byte one they are inside it, with alpha as a fourth word.
        if (!ReadExactly(Fd, 14 + 40, masks, infoSize == 40 ? 12 : 16))
            return result;
        const uint32_t red = Le32(masks), green = Le32(masks + 4), blue = Le32(masks + 8);
        const uint32_t alpha = infoSize == 40 ? 0 : Le32(masks + 12);
        if (alpha != 0 || blue != 0x001F)
            return result;
        if (red == 0x7C00 && green == 0x03E0)
            layout = Rgb555;
        else if (red == 0xF800 && green == 0x07E0)
            layout = Rgb565;
        else
            return result;
    } else {
        return result;
    }
    // Rows are padded to 4 bytes: width 3 at 24 bits gives (72 + 31) / 32 * 4 = 12 bytes, 9 of
    // them pixels.
    const int64_t row = (width * bits + 31) / 32 * 4;
    // Dividing rather than multiplying row by height keeps the check from overflowing.
    if (offBits < 14 + int64_t(infoSize) || offBits > Size || row > (Size - offBits) / height) {
        result.Outcome = ReadOutcome::Failed;
        result.Error = "файл BMP короче, чем нужно его пикселам";
        return result;
    }
    uint32_t* pixels = Allocate(int(width), int(height));
    // Rows read in bands of about 256 KB, which stay in the processor's cache until they
    // are written into the picture.
    const int64_t band = std::max<int64_t>(1, (int64_t(256) << 10) / row);
    std::vector<uint8_t> buffer(size_t(std::min(band, height) * row));
    for (int64_t first = 0; first < height; first += band) {
        const int64_t rows = std::min(band, height - first);
        // The file's rows first..first+rows-1 in file order.
        errno = 0;
        if (!ReadExactly(Fd, offBits + first * row, buffer.data(), size_t(rows * row))) {
            result.Outcome = ReadOutcome::Failed;
            result.Error = errno != 0 ? std::string("файл не читается: ") + std::strerror(errno) : "файл стал короче во время чтения";
            return result;
        }
        for (int64_t i = 0; i < rows; ++i) {
            const int64_t fileRow = first + i;
            // Bottom-up files store the bottom row first: height 4, fileRow 0 lands at y 3.
            const int64_t y = topDown ? fileRow : height - 1 - fileRow;
            const uint8_t* in = buffer.data() + i * row;
            uint32_t* out = pixels + y * width;
            switch (layout) {
            case Rgb24:
                for (int64_t x = 0; x < width; ++x, in += 3)
                    out[x] = 0xFF000000u | uint32_t(in[2]) << 16 | uint32_t(in[1]) << 8 | in[0];
                break;
            case Rgb32:
                for (int64_t x = 0; x < width; ++x, in += 4)
                    out[x] = 0xFF000000u | uint32_t(in[2]) << 16 | uint32_t(in[1]) << 8 | in[0];
                break;
            case Rgb555:
                for (int64_t x = 0; x < width; ++x, in += 2) {
                    const uint32_t v = Le16(in);
                    out[x] = 0xFF000000u | Widen5((v >> 10) & 31) << 16 | Widen5((v >> 5) & 31) << 8 | Widen5(v & 31);
                }
                break;
            case Rgb565:
                for (int64_t x = 0; x < width; ++x, in += 2) {
                    const uint32_t v = Le16(in);
                    out[x] = 0xFF000000u | Widen5(v >> 11) << 16 | Widen6((v >> 5) & 63) << 8 | Widen5(v & 31);
                }
                break;
            }
        }
    }
    result.Outcome = ReadOutcome::Done;
    result.Width = int(width);
    result.Height = int(height);
    return result;
}

} // namespace druvik
