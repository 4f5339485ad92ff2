/*
 * Decodes the first picture of a TIFF file from a descriptor into the pixels the allocator hands
 * over, with libtiff reading through pread-based callbacks that keep their own position. ReadTiff
 * checks the tags and picks one of six layouts. Any other layout, or a file libtiff cannot open,
 * returns NotMine before anything is allocated. Once the pixels are allocated, each tile, strip or
 * scanline is decoded and turned row by row into 0xFFRRGGBB by Convert. A read or size mismatch
 * from then on returns Failed with a reason.
 */
#include "PictureReaders.h"

#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

namespace druvik {

namespace {

// Libtiff reads the descriptor through these, from its own position (pread: nothing else
// moves it), never through a mapping, so that a file cut meanwhile is a short read and not
// a fault.
struct Source {
    int Fd;
    int64_t Size;
    // Moved only by ReadProc and SeekProc; starting at 0 means libtiff's first read takes the
    // header.
    int64_t At = 0;
};

// Loops until size bytes are read or pread reports the end, so a cut file gives a short count
// rather than an error. Bytes read before an error are still returned, and -1 comes only when
// nothing was read. For example, 100 bytes asked at At = 950 of a 1000-byte file return 50.
tmsize_t ReadProc(thandle_t h, void* buffer, tmsize_t size)
{
    auto* s = static_cast<Source*>(h);
    tmsize_t done = 0;
    while (done < size) {
        const ssize_t n = pread(s->Fd, static_cast<char*>(buffer) + done, size_t(size - done), off_t(s->At));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return done > 0 ? done : -1;
        if (n == 0)
            break;
        done += n;
        s->At += n;
    }
    return done;
}

// The file is opened with "r", so any write is refused with -1.
tmsize_t WriteProc(thandle_t, void*, tmsize_t) { return -1; }

// Only negative targets are refused; a target past Size is kept, and reads there return 0.
// SEEK_END with offset -8 on a 1000-byte source gives 992.
toff_t SeekProc(thandle_t h, toff_t offset, int whence)
{
    auto* s = static_cast<Source*>(h);
    int64_t at = 0;
    switch (whence) {
    case SEEK_SET: at = int64_t(offset); break;
    case SEEK_CUR: at = s->At + int64_t(offset); break;
    case SEEK_END: at = s->Size + int64_t(offset); break;
    default: return toff_t(-1);
    }
    if (at < 0)
        return toff_t(-1);
    s->At = at;
    return toff_t(at);
}

int CloseProc(thandle_t) { return 0; }
toff_t SizeProc(thandle_t h) { return toff_t(static_cast<Source*>(h)->Size); }
// Returning 0 tells libtiff no mapping exists, matching the "m" in the open mode.
int MapProc(thandle_t, void**, toff_t*) { return 0; }
void UnmapProc(thandle_t, void*, toff_t) {}

struct TiffClose {
    void operator()(TIFF* t) const { TIFFClose(t); }
};

// One value per accepted combination of photometric interpretation, samples per pixel and bits per
// sample.
enum class Layout { Grey8, Grey16, MinIsWhite8, Rgb8, Rgb16, Palette8 };

// Rounds a 16-bit value to the nearest 8-bit one: 65535 gives 65663 / 257 = 255, 32768 gives
// exactly 128, and 127 gives 0.
inline uint32_t Down16(uint32_t v) { return (v + 128) / 257; }

// One row of Count pixels from the file's samples into the picture.
void Convert(Layout layout, const uint8_t* in, uint32_t* out, uint32_t count, const uint32_t* palette)
{
    switch (layout) {
    case Layout::Grey8:
        // Multiplying by 0x010101 copies the grey byte into red, green and blue, so 0x80 becomes
        // 0xFF808080.
        for (uint32_t x = 0; x < count; ++x)
            out[x] = 0xFF000000u | uint32_t(in[x]) * 0x010101u;
        break;
    case Layout::MinIsWhite8:
        for (uint32_t x = 0; x < count; ++x)
            out[x] = 0xFF000000u | uint32_t(255 - in[x]) * 0x010101u;
        break;
    case Layout::Palette8:
        for (uint32_t x = 0; x < count; ++x)
            out[x] = palette[in[x]];
        break;
    case Layout::Rgb8:
        for (uint32_t x = 0; x < count; ++x, in += 3)
            out[x] = 0xFF000000u | uint32_t(in[0]) << 16 | uint32_t(in[1]) << 8 | in[2];
        break;
    case Layout::Grey16: {
        const auto* s = reinterpret_cast<const uint16_t*>(in);
        for (uint32_t x = 0; x < count; ++x)
            out[x] = 0xFF000000u | Down16(s[x]) * 0x010101u;
        break;
    }
    case Layout::Rgb16: {
        const auto* s = reinterpret_cast<const uint16_t*>(in);
        for (uint32_t x = 0; x < count; ++x, s += 3)
            out[x] = 0xFF000000u | Down16(s[0]) << 16 | Down16(s[1]) << 8 | Down16(s[2]);
        break;
    }
    }
}

ReadResult Failure(const std::string& text)
{
    ReadResult r;
    r.Outcome = ReadOutcome::Failed;
    r.Error = text;
    return r;
}

} // namespace

ReadResult ReadTiff(int Fd, int64_t Size, const PixelAllocator& Allocate)
{
    ReadResult result;
    Source source{Fd, Size};
    // "m": no mapping of the file. Only the first directory is read: the first picture of
    // a stack of many.
    std::unique_ptr<TIFF, TiffClose> tiff(TIFFClientOpen("picture", "rm", &source, ReadProc, WriteProc, SeekProc,
                                                         CloseProc, SizeProc, MapProc, UnmapProc));
    // A null handle falls through as NotMine, leaving the report of what is wrong to Qt's reader.
    if (!tiff)
        return result; // Qt's reader tells what is wrong
    TIFF* t = tiff.get();
    uint32_t width = 0, height = 0;
    uint16_t photometric = 0, bits = 1, samples = 1, format = SAMPLEFORMAT_UINT, planar = PLANARCONFIG_CONTIG,
             compression = COMPRESSION_NONE, extraCount = 0;
    uint16_t* extra = nullptr;
    if (!TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(t, TIFFTAG_IMAGELENGTH, &height) ||
        !TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric))
        return result;
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &compression);
    TIFFGetField(t, TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
    const bool lossless = compression == COMPRESSION_NONE || compression == COMPRESSION_LZW ||
                          compression == COMPRESSION_ADOBE_DEFLATE || compression == COMPRESSION_DEFLATE ||
                          compression == COMPRESSION_PACKBITS;
    // Keeping width at most 0x7FFFFFFF / 4 keeps a row of 4-byte pixels within an int. Signed or
    // floating samples and any extra samples, such as alpha, are left to Qt.
    if (width == 0 || height == 0 || width > 0x7FFFFFFF / 4 || height > 0x7FFFFFFF || !lossless ||
        (format != SAMPLEFORMAT_UINT && format != SAMPLEFORMAT_VOID) || extraCount != 0)
        return result;
    Layout layout;
    if (photometric == PHOTOMETRIC_MINISBLACK && samples == 1 && bits == 8)
        layout = Layout::Grey8;
    else if (photometric == PHOTOMETRIC_MINISBLACK && samples == 1 && bits == 16)
        layout = Layout::Grey16;
    else if (photometric == PHOTOMETRIC_MINISWHITE && samples == 1 && bits == 8)
        layout = Layout::MinIsWhite8;
    else if (photometric == PHOTOMETRIC_RGB && samples == 3 && bits == 8 && planar == PLANARCONFIG_CONTIG)
        layout = Layout::Rgb8;
    else if (photometric == PHOTOMETRIC_RGB && samples == 3 && bits == 16 && planar == PLANARCONFIG_CONTIG)
        layout = Layout::Rgb16;
    else if (photometric == PHOTOMETRIC_PALETTE && samples == 1 && bits == 8)
        layout = Layout::Palette8;
    else
        return result;
    // Filled only for Palette8; the other layouts pass it to Convert unread.
    uint32_t palette[256];
    if (layout == Layout::Palette8) {
        uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
        if (!TIFFGetField(t, TIFFTAG_COLORMAP, &red, &green, &blue) || !red || !green || !blue)
            return result;
        // An 8-bit colormap has 256 entries per channel; each entry keeps its high byte, so 0xFFFF
        // becomes 0xFF.
        for (int i = 0; i < 256; ++i)
            palette[i] = 0xFF000000u | uint32_t(red[i] >> 8) << 16 | uint32_t(green[i] >> 8) << 8 | (blue[i] >> 8);
    }
    // Bytes per pixel, for example 3 * 16 / 8 = 6 for Rgb16 and 1 for Grey8.
    const uint64_t pixelBytes = uint64_t(samples) * bits / 8;
    // The allocation comes before the tile and strip checks, so every rejection below is Failed,
    // not NotMine.
    uint32_t* pixels = Allocate(int(width), int(height));
    if (TIFFIsTiled(t)) {
        uint32_t tileW = 0, tileH = 0;
        // Requiring the tile size to equal tileW * tileH * pixelBytes and stay at most 64 MiB
        // keeps every row offset taken below inside the buffer.
        if (!TIFFGetField(t, TIFFTAG_TILEWIDTH, &tileW) || !TIFFGetField(t, TIFFTAG_TILELENGTH, &tileH) || tileW == 0 ||
            tileH == 0 || TIFFTileSize64(t) != uint64_t(tileW) * tileH * pixelBytes ||
            TIFFTileSize64(t) > (uint64_t(64) << 20))
            return Failure("размеры плиток TIFF не сходятся с рисунком");
        std::vector<uint8_t> tile(static_cast<size_t>(TIFFTileSize64(t)));
        for (uint32_t y = 0; y < height; y += tileH)
            for (uint32_t x = 0; x < width; x += tileW) {
                if (TIFFReadTile(t, tile.data(), x, y, 0, 0) < 0)
                    return Failure("плитка TIFF не читается");
                // Edge tiles are padded past the picture, so only their inside part is copied.
                // With width 1000 and tileW 256, the tile at x = 768 copies 232 pixels a row.
                const uint32_t rows = std::min(tileH, height - y), count = std::min(tileW, width - x);
                for (uint32_t i = 0; i < rows; ++i)
                    Convert(layout, tile.data() + size_t(i) * tileW * pixelBytes, pixels + (uint64_t(y) + i) * width + x,
                            count, palette);
            }
    } else {
        uint32_t rowsPerStrip = height;
        TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
        // A missing or oversized value becomes height, and 0 becomes 1, so the strip loop always
        // advances.
        rowsPerStrip = std::clamp<uint32_t>(rowsPerStrip, 1, height);
        const uint64_t row = uint64_t(width) * pixelBytes;
        // Convert reads exactly width * pixelBytes bytes a row, so libtiff's scanline size must
        // match it.
        if (uint64_t(TIFFScanlineSize64(t)) != row)
            return Failure("строки TIFF не сходятся с рисунком");
        // Strips of at most 8 MiB are read whole; larger ones go through the scanline path.
        if (row * rowsPerStrip <= (uint64_t(8) << 20)) {
            // Whole strips, each decoded at once.
            std::vector<uint8_t> strip(static_cast<size_t>(row * rowsPerStrip));
            for (uint32_t y = 0; y < height; y += rowsPerStrip) {
                const uint32_t rows = std::min(rowsPerStrip, height - y);
                const tmsize_t want = tmsize_t(row * rows);
                // The last strip may be shorter: with height 100 and 16 rows per strip, the strip
                // at y = 96 must give 4 rows.
                if (TIFFReadEncodedStrip(t, TIFFComputeStrip(t, y, 0), strip.data(), want) != want)
                    return Failure("полоса TIFF не читается или короче, чем нужно рисунку");
                for (uint32_t i = 0; i < rows; ++i)
                    Convert(layout, strip.data() + i * row, pixels + (uint64_t(y) + i) * width, width, palette);
            }
        } else {
            // Strips too large to hold: line by line.
            std::vector<uint8_t> line(static_cast<size_t>(row));
            for (uint32_t y = 0; y < height; ++y) {
                // Rows are asked for in order from 0, as libtiff's scanline reading of compressed
                // strips requires.
                if (TIFFReadScanline(t, line.data(), y, 0) < 0)
                    return Failure("строка TIFF не читается");
                Convert(layout, line.data(), pixels + uint64_t(y) * width, width, palette);
            }
        }
    }
    // Reached only after every row of the picture has been converted.
    result.Outcome = ReadOutcome::Done;
    result.Width = int(width);
    result.Height = int(height);
    return result;
}

} // namespace druvik
