/*
 * Converts the PCX record between bytes and fields. The header is turned into 128 little-endian
 * bytes and back. ReadFromFile and ReadFromStream both end in ReadFromBytes, which checks the
 * header fields in order and splits the rest into coded data and, for 1 and 8 bits, the trailing
 * palette block. WriteToStream sends what WriteToBytes builds, so the two give the same bytes.
 */
#include "image/PCXFile.h"

#include <QFile>
#include <QIODevice>

#include <algorithm>
#include <cstring>

namespace druvik {

namespace {

// Low byte first: 0x0A3F is stored as 3F 0A.
void Put16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

// The inverse of Put16: the bytes 3F 0A give 0x0A3F.
uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

} // namespace

std::array<uint8_t, PCXHeaderSize> TPCXHeader::ToBytes() const
{
    std::array<uint8_t, PCXHeaderSize> b{};
    b[0] = Manufacturer;
    b[1] = Version;
    b[2] = Encoding;
    b[3] = BitsPerPixel;
    Put16(&b[4], XMin);
    Put16(&b[6], YMin);
    Put16(&b[8], XMax);
    Put16(&b[10], YMax);
    Put16(&b[12], HDpi);
    Put16(&b[14], VDpi);
    // The 48 colormap bytes fill offsets 16 to 63, ending right where Reserved sits at 64.
    std::copy(Colormap.begin(), Colormap.end(), &b[16]);
    b[64] = Reserved;
    b[65] = NPlanes;
    Put16(&b[66], BytesPerLine);
    Put16(&b[68], PaletteInfo);
    // The 58 filler bytes fill offsets 70 to 127, so the header ends exactly at PCXHeaderSize.
    std::copy(Filler.begin(), Filler.end(), &b[70]);
    return b;
}

TPCXHeader TPCXHeader::FromBytes(const std::array<uint8_t, PCXHeaderSize>& b)
{
    TPCXHeader h;
    h.Manufacturer = b[0];
    h.Version = b[1];
    h.Encoding = b[2];
    h.BitsPerPixel = b[3];
    h.XMin = Get16(&b[4]);
    h.YMin = Get16(&b[6]);
    h.XMax = Get16(&b[8]);
    h.YMax = Get16(&b[10]);
    h.HDpi = Get16(&b[12]);
    h.VDpi = Get16(&b[14]);
    std::copy(&b[16], &b[64], h.Colormap.begin());
    h.Reserved = b[64];
    h.NPlanes = b[65];
    h.BytesPerLine = Get16(&b[66]);
    h.PaletteInfo = Get16(&b[68]);
    std::copy(&b[70], &b[128], h.Filler.begin());
    return h;
}

void TPCXFile::ReadFromFile(const QString& FileName)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw PCXError(QStringLiteral("Cannot open file \"%1\": %2").arg(FileName, file.errorString()).toStdString());
    ReadFromStream(file);
}

void TPCXFile::ReadFromStream(QIODevice& Stream)
{
    const QByteArray bytes = Stream.readAll();
    ReadFromBytes(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
}

void TPCXFile::ReadFromBytes(const uint8_t* Bytes, size_t Size)
{
    // The current header is serialized first and the input laid over it, so any bytes past a short
    // input keep the old field values.
    auto raw = FHeader.ToBytes();
    const size_t headerRead = std::min(Size, PCXHeaderSize);
    if (headerRead > 0)
        std::memcpy(raw.data(), Bytes, headerRead);
    FHeader = TPCXHeader::FromBytes(raw);
    const uint8_t* rest = Bytes + headerRead;
    // headerRead never exceeds Size, so this cannot wrap.
    const size_t restSize = Size - headerRead;

    if (FHeader.Manufacturer != 10)
        throw PCXError(pcx_errors::Identification);
    if (FHeader.Version != 5)
        throw PCXError(pcx_errors::Version);
    // A width or height of 0 holds no picture: refused like a negative one.
    FWidth = int(FHeader.XMax) - int(FHeader.XMin) + 1;
    if (FWidth <= 0)
        throw PCXError(pcx_errors::Width);
    FHeight = int(FHeader.YMax) - int(FHeader.YMin) + 1;
    if (FHeight <= 0)
        throw PCXError(pcx_errors::Height);
    if (FWidth > PCXMaxReadWidth)
        throw PCXError(pcx_errors::TooWide);
    // Three planes of 8 bits give 24 and one plane of 1 bit gives 1, while four planes of 1 bit
    // give 4 and are refused.
    FBitsPerPixel = uint8_t(unsigned(FHeader.NPlanes) * unsigned(FHeader.BitsPerPixel));
    if (FBitsPerPixel != 1 && FBitsPerPixel != 8 && FBitsPerPixel != 24)
        throw PCXError(pcx_errors::Format);

    // A 24-bit file has no palette block, so every byte after the header is coded data.
    if (FBitsPerPixel == 24) {
        FData.assign(rest, rest + restSize);
        FHasPalette = false;
        return;
    }
    // A file too short to end in a palette block has none.
    if (restSize < PCXPaletteBlockSize)
        throw PCXError(pcx_errors::Palette);
    // The palette block is the last 769 bytes: 2000 bytes after the header leave 1231 bytes of
    // data.
    const size_t dataSize = restSize - PCXPaletteBlockSize;
    FData.assign(rest, rest + dataSize);
    std::memcpy(FPaletteBlock.data(), rest + dataSize, PCXPaletteBlockSize);
    // This is set before the signature check, so a file refused for its signature still leaves its
    // data and block stored.
    FHasPalette = true;
    if (FPaletteBlock[0] != PCXPaletteSignature)
        throw PCXError(pcx_errors::Palette);
}

std::vector<uint8_t> TPCXFile::WriteToBytes()
{
    // Cleared first and set again only when the block is appended, so it always says whether the
    // last output carried a palette.
    FHasPalette = false;
    const auto header = FHeader.ToBytes();
    // FDataSize is clamped to the range 0 to FData.size(): a negative count writes no data, and a
    // count beyond the vector writes only what it holds.
    const size_t dataSize = std::min(size_t(std::max(FDataSize, 0)), FData.size());
    std::vector<uint8_t> out;
    out.reserve(PCXHeaderSize + dataSize + PCXPaletteBlockSize);
    out.insert(out.end(), header.begin(), header.end());
    out.insert(out.end(), FData.begin(), FData.begin() + ptrdiff_t(dataSize));
    if (FBitsPerPixel == 1 || FBitsPerPixel == 8) {
        out.insert(out.end(), FPaletteBlock.begin(), FPaletteBlock.end());
        FHasPalette = true;
    }
    return out;
}

void TPCXFile::WriteToStream(QIODevice& Stream)
{
    const std::vector<uint8_t> bytes = WriteToBytes();
    // A partial write counts as a failure, the same as a refused one.
    if (Stream.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())) != qint64(bytes.size()))
        throw PCXError(QStringLiteral("Writing the PCX file failed: %1").arg(Stream.errorString()).toStdString());
}

} // namespace druvik
