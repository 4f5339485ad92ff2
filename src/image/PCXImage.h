#pragma once
// The PCX graphic: a picture held as a QImage together with its PCX file record, and
// the coding between the two. A 1-bit picture is Format_Mono, an 8-bit one
// Format_Indexed8 (both with their colour table), a 24-bit one Format_RGB32.
#include "image/PCXFile.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <vector>

class QIODevice;
class QMimeData;
class QPainter;
class QRect;

namespace druvik {

// How the program's picture machinery knows the format.
inline constexpr const char* PCXExtension = "PCX";
inline constexpr const char* PCXDescription = "PCX V3.0+ image";
// The "PCX Image" clipboard format: the bytes of a PCX file under this MIME type.
inline constexpr const char* PCXClipboardMime = "image/x-pcx";

namespace pcx_errors {
inline constexpr const char* Empty = "The bitmap is empty";
inline constexpr const char* TooLargeToSave = "The bitmap is too large for a PCX file";
inline constexpr const char* ClipboardLoad = "Loading from clipboard failed";
} // namespace pcx_errors

class TPCXImage {
public:
    TPCXImage() = default;

    // The size in the last header read (0 before any file was read).
    int GetWidth() const { return FPCXFile.FWidth; }
    int GetHeight() const { return FPCXFile.FHeight; }
    // A value of 0 or more becomes the bitmap's width / height; a negative one changes nothing.
    void SetWidth(int Value);
    void SetHeight(int Value);
    bool GetEmpty() const { return FBitmap.isNull(); }
    // From the bits per pixel of the file record: Mono, Indexed8, RGB32, or Invalid for others.
    QImage::Format PixelFormat() const;
    const QImage& Bitmap() const { return FBitmap; }
    const TPCXFile& File() const { return FPCXFile; }

    void Draw(QPainter& Canvas, const QRect& Rect) const;
    // The bitmap takes a copy of Source with its colour table.
    void Assign(const QImage& Source);
    // Dest takes a copy of the bitmap (with the file's palette for 1- and 8-bit files).
    void AssignTo(QImage& Dest) const;

    // Read and decode; on an error the bitmap keeps its picture.
    void LoadFromFile(const QString& FileName);
    void LoadFromStream(QIODevice& Stream);
    void LoadFromBytes(const uint8_t* Bytes, size_t Size);
    // Code the bitmap and write it: the file whole or not at all.
    void SaveToFile(const QString& FileName);
    void SaveToStream(QIODevice& Stream);
    std::vector<uint8_t> SaveToBytes();

    // Clipboard: PCX data is decoded, else a plain image is taken; anything else raises
    // "Loading from clipboard failed". Saving puts both the image and the PCX bytes;
    // an empty graphic sets nothing.
    void LoadFromClipboardFormat(const QMimeData* Data);
    void SaveToClipboardFormat(QMimeData& Data);

    // Coding operations.
    void FillHeader(uint8_t BitsPerPixel, uint8_t NPlanes, uint16_t BytesPerLine);
    void EncodePaletted(int BytesPerLine);
    void Encode24Bit();
    void EncodePlaneLine(const uint8_t* Line, int Count);
    void DecodePaletted();
    void Decode24Bit();
    void MakePalette(int Count);
    void StorePalette(int Count);

private:
    void Decode();
    // Codes the bitmap into the file record as the kind of its format; raises for an empty one.
    void Encode();
    void WriteRun(uint8_t Value, int Count);

    QImage FBitmap;
    TPCXFile FPCXFile;
    std::vector<uint8_t> FPlane1, FPlane2, FPlane3; // plane lines, as wide as the picture
};

} // namespace druvik
