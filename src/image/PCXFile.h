#pragma once
// The PCX file record: ZSoft PCX version 5 with 1, 8 or 24 bits per pixel,
// run-length encoded, with the 769-byte palette block at the end of 1- and 8-bit files.
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

class QIODevice;

namespace druvik {

// An error of a PCX file or of the PCX coding; its text is the message shown.
class PCXError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The texts of the errors, in the order of the header checks.
namespace pcx_errors {
inline constexpr const char* Identification = "Illegal identification byte in PCX file header";
inline constexpr const char* Version = "Only PC Paintbrush (plus) V3.0 and higher are supported";
inline constexpr const char* Width = "Illegal width entry in PCX file header";
inline constexpr const char* Height = "Illegal height entry in PCX file header";
inline constexpr const char* TooWide = "Width of PCX image is too large to handle";
inline constexpr const char* Format = "Unsupported PCX format";
inline constexpr const char* Palette = "Invalid palette signature found";
// Found while decoding or allocating.
inline constexpr const char* Truncated = "PCX image data ends before the last line";
inline constexpr const char* TooLarge = "PCX image is too large to hold in memory";
} // namespace pcx_errors

constexpr size_t PCXHeaderSize = 128;
constexpr size_t PCXPaletteBlockSize = 769;
constexpr uint8_t PCXPaletteSignature = 12;
constexpr int PCXMaxReadWidth = 4095;

// The 128 header bytes by field; multi-byte numbers are little-endian in the file.
struct TPCXHeader {
    uint8_t Manufacturer = 0;
    uint8_t Version = 0;
    uint8_t Encoding = 0;
    uint8_t BitsPerPixel = 0;
    uint16_t XMin = 0, YMin = 0, XMax = 0, YMax = 0;
    uint16_t HDpi = 0, VDpi = 0;
    std::array<uint8_t, 48> Colormap{};
    uint8_t Reserved = 0;
    uint8_t NPlanes = 0;
    uint16_t BytesPerLine = 0;
    uint16_t PaletteInfo = 0;
    std::array<uint8_t, 58> Filler{};

    std::array<uint8_t, PCXHeaderSize> ToBytes() const;
    static TPCXHeader FromBytes(const std::array<uint8_t, PCXHeaderSize>& bytes);
};

using TPCXData = std::vector<uint8_t>;
using PCXPaletteBlock = std::array<uint8_t, PCXPaletteBlockSize>;

class TPCXFile {
public:
    int FHeight = 0;          // from the last header read
    int FWidth = 0;           // from the last header read
    TPCXHeader FHeader;
    TPCXData FData;           // the encoded data
    PCXPaletteBlock FPaletteBlock{};
    uint8_t FBitsPerPixel = 0; // NPlanes x BitsPerPixel, modulo 256
    int FDataSize = 0;         // valid bytes of FData while encoding
    bool FHasPalette = false;

    // Reads a whole file; a file that cannot be opened raises PCXError with the reason.
    void ReadFromFile(const QString& FileName);
    // Reads one file from the current position of the stream to its end.
    void ReadFromStream(QIODevice& Stream);
    // The same from bytes in memory: the header checks and the split into data and palette.
    // A shorter input than 128 bytes leaves the rest of the header as it was.
    void ReadFromBytes(const uint8_t* Bytes, size_t Size);
    // Writes the header, the first FDataSize bytes of FData and, for 1 and 8 bits,
    // the palette block. Raises PCXError when the stream refuses the bytes.
    void WriteToStream(QIODevice& Stream);
    // The same into memory.
    std::vector<uint8_t> WriteToBytes();
};

} // namespace druvik
