/*
 * Decodes a PCX record into a QImage and encodes one back. On loading, TPCXFile checks the header
 * and splits the bytes, then Decode picks the paletted path (Format_Mono or Format_Indexed8 with a
 * colour table from the palette block) or the 24-bit path (three planes merged into Format_RGB32).
 * Both paths refuse data too short for the header's lines before allocating, then walk the lines
 * with one RunLengthReader. On saving, Encode chooses the header and coding from the bitmap's
 * format, fills FData through EncodePlaneLine and WriteRun, and SaveToBytes writes the record and
 * then drops the coded data. FPlane1 to FPlane3 are scratch lines shared by both directions.
 */
#include "image/PCXImage.h"

#include "files/WholeFile.h"

#include <QBuffer>
#include <QMimeData>
#include <QPainter>

#include <algorithm>
#include <cstring>

namespace druvik {

namespace {

// Reads run-length coded plane lines one after the other, never past the data.
class RunLengthReader {
public:
    // FPos starts at 0 and only grows, so successive ReadLine calls continue where the last one
    // stopped, across lines and planes alike.
    RunLengthReader(const uint8_t* data, size_t size) : FBytes(data), FSize(size) {}

    // Fills Line[0..Length): a byte above 0xC0 repeats the next byte by its low six bits,
    // any other byte stands for itself; a run is cut at the end of the line.
    void ReadLine(uint8_t* Line, size_t Length)
    {
        size_t i = 0;
        while (i < Length) {
            if (FPos >= FSize)
                throw PCXError(pcx_errors::Truncated);
            const uint8_t b = FBytes[FPos++];
            // 0xC5 0x20 gives five 0x20 bytes, while 0xC0 itself is not above the limit and is
            // read as a literal.
            if (b > 0xC0) {
                if (FPos >= FSize)
                    throw PCXError(pcx_errors::Truncated);
                const uint8_t v = FBytes[FPos++];
                // A run longer than what is left of the line is clipped: 0xFF (63) with 10 bytes
                // left writes 10, and the next line starts at the next coded byte.
                const size_t k = std::min<size_t>(b & 0x3F, Length - i);
                std::memset(Line + i, v, k);
                i += k;
            } else {
                Line[i++] = b;
            }
        }
    }

private:
    const uint8_t* FBytes;
    size_t FSize;
    size_t FPos = 0;
};

// The fewest coded bytes that can fill a plane line of Length bytes.
uint64_t LeastCodedBytes(uint64_t Length)
{
    // Each full 63-byte run costs two bytes. A remainder of 1 may be one literal, and any longer
    // remainder needs a run pair: 130 gives 2·2 + 2 = 6, and 127 gives 2·2 + 1 = 5.
    const uint64_t rest = Length % 63;
    return 2 * (Length / 63) + (rest == 0 ? 0 : rest == 1 ? 1 : 2);
}

// Bytes coded per plane line: the header's BytesPerLine when it holds a line padded
// beyond the picture (other programs pad to an even count), else the picture's own length.
size_t CodedLineLength(const TPCXHeader& Header, size_t Length)
{
    // Width 101 with BytesPerLine 102 reads 102 bytes per plane line and keeps 101. A BytesPerLine
    // below the picture's own length is ignored.
    return std::max<size_t>(Header.BytesPerLine, Length);
}

// Refuses, before any allocation, a header whose lines the data cannot fill.
void CheckDataCanFill(const TPCXFile& File, size_t CodedLength, int Planes)
{
    // 64-bit arithmetic keeps the product from overflowing. For H 1000, three planes and a coded
    // length of 100 (100 = 63 + 37, so 4 bytes a line), at least 12000 bytes are needed.
    const uint64_t least = uint64_t(File.FHeight) * uint64_t(Planes) * LeastCodedBytes(CodedLength);
    if (File.FData.size() < least)
        throw PCXError(pcx_errors::Truncated);
}

// Width and height from the header, at least 1 each.
QSize PictureSize(const TPCXHeader& Header)
{
    // This is the same rule ReadFromBytes applies, checked again because the decoders take the
    // header from the record.
    const int W = int(Header.XMax) - int(Header.XMin) + 1;
    const int H = int(Header.YMax) - int(Header.YMin) + 1;
    if (W <= 0)
        throw PCXError(pcx_errors::Width);
    if (H <= 0)
        throw PCXError(pcx_errors::Height);
    return {W, H};
}

QImage NewBitmap(int Width, int Height, QImage::Format Format)
{
    QImage image(Width, Height, Format);
    // QImage gives a null picture rather than an error when it cannot allocate; here that becomes
    // TooLarge.
    if (image.isNull())
        throw PCXError(pcx_errors::TooLarge);
    return image;
}

} // namespace

void TPCXImage::SetWidth(int Value)
{
    if (Value < 0)
        return;
    // The left part of the bitmap is kept. A 0 for either side empties the bitmap, and a negative
    // value changes nothing.
    FBitmap = Value == 0 || FBitmap.height() == 0 ? QImage() : FBitmap.copy(0, 0, Value, FBitmap.height());
}

void TPCXImage::SetHeight(int Value)
{
    if (Value < 0)
        return;
    FBitmap = Value == 0 || FBitmap.width() == 0 ? QImage() : FBitmap.copy(0, 0, FBitmap.width(), Value);
}

QImage::Format TPCXImage::PixelFormat() const
{
    // Follows the record's bits per pixel, i.e. the last file read or encoded, not FBitmap's
    // current format.
    switch (FPCXFile.FBitsPerPixel) {
    case 1:
        return QImage::Format_Mono;
    case 8:
        return QImage::Format_Indexed8;
    case 24:
        return QImage::Format_RGB32;
    default:
        return QImage::Format_Invalid;
    }
}

void TPCXImage::Draw(QPainter& Canvas, const QRect& Rect) const
{
    if (!FBitmap.isNull())
        Canvas.drawImage(Rect, FBitmap);
}

// QImage is implicitly shared, so this holds Source's pixels until either side is changed.
void TPCXImage::Assign(const QImage& Source) { FBitmap = Source; }

void TPCXImage::AssignTo(QImage& Dest) const { Dest = FBitmap; }

void TPCXImage::LoadFromFile(const QString& FileName)
{
    FPCXFile.ReadFromFile(FileName);
    Decode();
}

void TPCXImage::LoadFromStream(QIODevice& Stream)
{
    FPCXFile.ReadFromStream(Stream);
    Decode();
}

void TPCXImage::LoadFromBytes(const uint8_t* Bytes, size_t Size)
{
    FPCXFile.ReadFromBytes(Bytes, Size);
    Decode();
}

void TPCXImage::Decode()
{
    // ReadFromBytes lets only 1, 8 and 24 through, so anything other than 24 here is 1 or 8.
    if (FPCXFile.FBitsPerPixel == 24)
        Decode24Bit();
    else
        DecodePaletted();
}

void TPCXImage::DecodePaletted()
{
    const TPCXHeader& h = FPCXFile.FHeader;
    const QSize size = PictureSize(h);
    const int W = size.width();
    const int H = size.height();
    const bool mono = FPCXFile.FBitsPerPixel == 1;
    // A 1-bit line is coded in whole bytes; the bits beyond the width in its last byte are
    // padding, not picture, so the bitmap is exactly as wide as the header says.
    const size_t L = mono ? size_t(W + 7) / 8 : size_t(W);
    const size_t coded = CodedLineLength(h, L);
    CheckDataCanFill(FPCXFile, coded, 1);

    QImage bitmap = NewBitmap(W, H, mono ? QImage::Format_Mono : QImage::Format_Indexed8);
    std::vector<uint8_t> line(coded);
    RunLengthReader reader(FPCXFile.FData.data(), FPCXFile.FData.size());
    for (int y = 0; y < H; ++y) {
        // The whole coded line is decoded so the reader stays aligned, but only L bytes reach the
        // bitmap, which drops the padding.
        reader.ReadLine(line.data(), coded);
        std::memcpy(bitmap.scanLine(y), line.data(), L);
    }
    FBitmap = bitmap;
    // This must follow the assignment to FBitmap, since MakePalette sets the table on FBitmap. A
    // 1-bit picture uses the first two entries.
    MakePalette(mono ? 2 : 256);
}

void TPCXImage::Decode24Bit()
{
    const TPCXHeader& h = FPCXFile.FHeader;
    const QSize size = PictureSize(h);
    const int W = size.width();
    const int H = size.height();
    const size_t coded = CodedLineLength(h, size_t(W));
    CheckDataCanFill(FPCXFile, coded, 3);

    QImage bitmap = NewBitmap(W, H, QImage::Format_RGB32);
    // Sized to the coded length, including padding, and reused for every line.
    FPlane1.resize(coded);
    FPlane2.resize(coded);
    FPlane3.resize(coded);
    RunLengthReader reader(FPCXFile.FData.data(), FPCXFile.FData.size());
    for (int y = 0; y < H; ++y) {
        // Each picture line holds a red, then a green, then a blue plane line.
        reader.ReadLine(FPlane1.data(), coded);
        reader.ReadLine(FPlane2.data(), coded);
        reader.ReadLine(FPlane3.data(), coded);
        auto* out = reinterpret_cast<QRgb*>(bitmap.scanLine(y));
        for (int x = 0; x < W; ++x)
            out[x] = qRgb(FPlane1[size_t(x)], FPlane2[size_t(x)], FPlane3[size_t(x)]);
    }
    FBitmap = bitmap;
}

void TPCXImage::MakePalette(int Count)
{
    QList<QRgb> table(Count);
    for (int i = 0; i < Count; ++i) {
        // Entry i starts at 1 + 3·i past the signature byte, so entry 255 ends at byte 768, the
        // last of the block.
        const uint8_t* e = &FPCXFile.FPaletteBlock[size_t(1 + 3 * i)];
        table[i] = qRgb(e[0], e[1], e[2]);
    }
    FBitmap.setColorTable(table);
}

void TPCXImage::StorePalette(int Count)
{
    PCXPaletteBlock& block = FPCXFile.FPaletteBlock;
    // Entries the colour table lacks stay zero, i.e. black.
    block.fill(0);
    block[0] = PCXPaletteSignature;
    const QList<QRgb> table = FBitmap.colorTable();
    for (int i = 0; i < Count && i < table.size(); ++i) {
        uint8_t* e = &block[size_t(1 + 3 * i)];
        e[0] = uint8_t(qRed(table[i]));
        e[1] = uint8_t(qGreen(table[i]));
        e[2] = uint8_t(qBlue(table[i]));
    }
}

void TPCXImage::FillHeader(uint8_t BitsPerPixel, uint8_t NPlanes, uint16_t BytesPerLine)
{
    TPCXHeader h;
    h.Manufacturer = 10;
    h.Version = 5;
    h.Encoding = 1;
    h.BitsPerPixel = BitsPerPixel;
    // XMin and YMin stay 0, so XMax is the width minus 1. A width of 640 gives 639, which the
    // reader turns back into 640.
    h.XMax = uint16_t(FBitmap.width() - 1);
    h.YMax = uint16_t(FBitmap.height() - 1);
    h.HDpi = 72;
    h.VDpi = 72;
    h.NPlanes = NPlanes;
    h.BytesPerLine = BytesPerLine;
    h.PaletteInfo = 1;
    FPCXFile.FHeader = h;
    // Computed the same way the reader does, so WriteToBytes appends the palette block exactly for
    // 1 and 8 bits.
    FPCXFile.FBitsPerPixel = uint8_t(NPlanes * BitsPerPixel);
}

void TPCXImage::WriteRun(uint8_t Value, int Count)
{
    TPCXData& d = FPCXFile.FData;
    // A single byte of 0xC0 or more must be written as a run, or the reader would take it as a
    // count: a lone 0xC8 becomes C1 C8. Count never exceeds 63, so the count byte stays within
    // 0xFF.
    if (Count > 1 || Value >= 0xC0)
        d.push_back(uint8_t(0xC0 + Count));
    d.push_back(Value);
}

void TPCXImage::EncodePlaneLine(const uint8_t* Line, int Count)
{
    uint8_t v = Line[0];
    int c = 1;
    for (int i = 1; i < Count; ++i) {
        const uint8_t b = Line[i];
        // A run is flushed at 63 before the equal byte starts a new one: 130 equal bytes give runs
        // of 63, 63 and 4.
        if (b == v && c == 63) {
            WriteRun(v, c);
            c = 1;
        } else if (b == v) {
            ++c;
        } else {
            WriteRun(v, c);
            v = b;
            c = 1;
        }
    }
    // Count is at least 1 here, since Line[0] starts the first run.
    WriteRun(v, c);
}

void TPCXImage::EncodePaletted(int BytesPerLine)
{
    TPCXData& d = FPCXFile.FData;
    d.clear();
    // Room for pictures that code to their own size; the rare larger ones grow it.
    d.reserve(size_t(BytesPerLine) * size_t(FBitmap.height()) + 64);
    const bool mono = FBitmap.format() == QImage::Format_Mono;
    // Bits beyond the picture's width in the last byte of a 1-bit line are written as 0.
    const int spare = mono ? 8 * BytesPerLine - FBitmap.width() : 0;
    const uint8_t lastMask = uint8_t(0xFF << spare);
    std::vector<uint8_t> line(static_cast<size_t>(BytesPerLine));
    for (int y = 0; y < FBitmap.height(); ++y) {
        std::memcpy(line.data(), FBitmap.constScanLine(y), line.size());
        line.back() &= lastMask;
        EncodePlaneLine(line.data(), BytesPerLine);
    }
    // Encode refuses data beyond INT32_MAX afterwards, so a clamped count is never written.
    FPCXFile.FDataSize = int(std::min<size_t>(d.size(), size_t(INT32_MAX)));
}

void TPCXImage::Encode24Bit()
{
    TPCXData& d = FPCXFile.FData;
    d.clear();
    const size_t W = size_t(FBitmap.width());
    d.reserve(3 * W * size_t(FBitmap.height()) + 64);
    // Any other format is converted so that each pixel can be read as a QRgb. qRed, qGreen and
    // qBlue then drop any alpha.
    if (FBitmap.format() != QImage::Format_RGB32)
        FBitmap = FBitmap.convertToFormat(QImage::Format_RGB32);
    FPlane1.resize(W);
    FPlane2.resize(W);
    FPlane3.resize(W);
    for (int y = 0; y < FBitmap.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(FBitmap.constScanLine(y));
        for (size_t x = 0; x < W; ++x) {
            FPlane1[x] = uint8_t(qRed(in[x]));
            FPlane2[x] = uint8_t(qGreen(in[x]));
            FPlane3[x] = uint8_t(qBlue(in[x]));
        }
        // Written in the same red, green, blue order that Decode24Bit reads, with no padding,
        // since BytesPerLine is W.
        EncodePlaneLine(FPlane1.data(), int(W));
        EncodePlaneLine(FPlane2.data(), int(W));
        EncodePlaneLine(FPlane3.data(), int(W));
    }
    FPCXFile.FDataSize = int(std::min<size_t>(d.size(), size_t(INT32_MAX)));
}

void TPCXImage::Encode()
{
    if (FBitmap.width() == 0 || FBitmap.height() == 0)
        throw PCXError(pcx_errors::Empty);
    const int W = FBitmap.width();
    // Only what the reader takes back is written: at most 4095 pixels a line. YMax is a
    // 16-bit field.
    if (W > PCXMaxReadWidth)
        throw PCXError(pcx_errors::TooWide);
    if (FBitmap.height() > 65536)
        throw PCXError(pcx_errors::TooLargeToSave);
    // MonoLSB is converted so that the paletted path copies bytes in Format_Mono's bit order, the
    // one DecodePaletted produces.
    if (FBitmap.format() == QImage::Format_MonoLSB)
        FBitmap = FBitmap.convertToFormat(QImage::Format_Mono);
    if (FBitmap.format() == QImage::Format_Mono) {
        const int L = (W + 7) / 8;
        FillHeader(1, 1, uint16_t(L));
        EncodePaletted(L);
        StorePalette(2);
    } else if (FBitmap.format() == QImage::Format_Indexed8) {
        FillHeader(8, 1, uint16_t(W));
        EncodePaletted(W);
        StorePalette(256);
    } else {
        // Every format other than 1-bit and 8-bit indexed is saved as three 8-bit planes.
        FillHeader(8, 3, uint16_t(W));
        Encode24Bit();
    }
    if (FPCXFile.FData.size() > size_t(INT32_MAX))
        throw PCXError(pcx_errors::TooLargeToSave);
}

std::vector<uint8_t> TPCXImage::SaveToBytes()
{
    Encode();
    std::vector<uint8_t> bytes = FPCXFile.WriteToBytes();
    // The coded data is dropped once written, while the header and palette block stay in the
    // record.
    FPCXFile.FData = TPCXData();
    FPCXFile.FDataSize = 0;
    return bytes;
}

void TPCXImage::SaveToStream(QIODevice& Stream)
{
    const std::vector<uint8_t> bytes = SaveToBytes();
    if (Stream.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())) != qint64(bytes.size()))
        throw PCXError(QStringLiteral("Writing the PCX file failed: %1").arg(Stream.errorString()).toStdString());
}

void TPCXImage::SaveToFile(const QString& FileName)
{
    if (FBitmap.width() == 0 || FBitmap.height() == 0)
        throw PCXError(pcx_errors::Empty);
    const std::vector<uint8_t> bytes = SaveToBytes();
    QString reason;
    if (!WriteWholeFile(FileName,
                        QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())),
                        reason))
        throw PCXError(QStringLiteral("Cannot write file \"%1\": %2").arg(FileName, reason).toStdString());
}

void TPCXImage::LoadFromClipboardFormat(const QMimeData* Data)
{
    // The PCX form is preferred over a general image, so PCX bytes go through the decoder with
    // their own palette.
    if (Data && Data->hasFormat(QLatin1String(PCXClipboardMime))) {
        const QByteArray bytes = Data->data(QLatin1String(PCXClipboardMime));
        LoadFromBytes(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
    } else if (Data && Data->hasImage()) {
        Assign(qvariant_cast<QImage>(Data->imageData()));
    } else {
        throw PCXError(pcx_errors::ClipboardLoad);
    }
}

void TPCXImage::SaveToClipboardFormat(QMimeData& Data)
{
    if (GetEmpty())
        return;
    const std::vector<uint8_t> bytes = SaveToBytes();
    // FBitmap here is the encoded one, which Encode may have converted to Format_Mono or
    // Format_RGB32.
    Data.setImageData(FBitmap);
    Data.setData(QLatin1String(PCXClipboardMime),
                 QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
}

} // namespace druvik
