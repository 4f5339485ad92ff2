#pragma once
// Reads and writes picture files, choosing the way by the extension of the file name:
//   .BMP .JPG .GIF .TIF .PNG  read and written
//   .EMF .WMF .ICO            read only
//   .PCX                      read and written by the program's own codec
// The extension is compared upper-cased (letters a to z only) as a whole, so ".jpg" and
// ".Jpg" count as ".JPG" while ".jpeg" and ".tiff" match nothing.
// Every picture read is Format_RGB32. Failures are told to the user through AppDialogs()
// and leave the picture and the file as they were.
#include <QImage>
#include <QString>

namespace druvik {

// How a kind of picture file is read.
enum class PictureReader { Qt, Metafile, Pcx };
// How it is written; None: not written at all.
enum class PictureWriter { None, Qt, Gif, Pcx };

// One kind of picture file: what reads and writes it, its entry in the file dialogs' filters,
// and whether the main window's Save writes it.
struct PictureFileKind {
    const char* Ext;          // upper-cased, with its dot
    PictureReader Reader;
    PictureWriter Writer;
    const char* QtWriter;     // Qt's writer format for PictureWriter::Qt
    const char* OpenFilter;   // the kind's entry in the Open dialog
    const char* SaveFilter;   // its entry in the Save dialog; nullptr: Save does not write it
};

// The nine kinds, in the order of the Open dialog's filters.
inline constexpr PictureFileKind PictureFileKinds[] = {
    {".BMP", PictureReader::Qt, PictureWriter::Qt, "bmp", "BMP файлы (*.bmp)", "Windows Bitmap файлы (*.bmp)"},
    {".JPG", PictureReader::Qt, PictureWriter::Qt, "jpeg", "JPEG файлы (*.jpg)", "JPEG файлы (*.jpg)"},
    {".GIF", PictureReader::Qt, PictureWriter::Gif, nullptr, "GIF файлы (*.gif)", nullptr},
    {".EMF", PictureReader::Metafile, PictureWriter::None, nullptr, "EMF файлы (*.emf)", nullptr},
    {".WMF", PictureReader::Metafile, PictureWriter::None, nullptr, "WMF файлы (*.wmf)", nullptr},
    {".TIF", PictureReader::Qt, PictureWriter::Qt, "tiff", "TIFF файлы (*.tif)", nullptr},
    {".PNG", PictureReader::Qt, PictureWriter::Qt, "png", "PNG файлы (*.png)", nullptr},
    {".ICO", PictureReader::Qt, PictureWriter::None, nullptr, "ICON файлы (*.ico)", nullptr},
    {".PCX", PictureReader::Pcx, PictureWriter::Pcx, nullptr, "PCX файлы (*.pcx)", nullptr},
};

class TMultImage {
public:
    // Room for pictures up to about 250 megapixels (Qt's default of 128 MB stops near 32),
    // set for the program's own readers at its start and for the helper's.
    static constexpr int AllocationLimitMB = 1024;

    // Replaces Picture by the picture of the file (Format_RGB32) and returns true.
    // A missing file shows "Файл не найден!"; one the user may not read, one that cannot
    // be decoded or one of an extension that is not read shows a message naming the file
    // and the reason. Each returns false and leaves Picture unchanged.
    bool LoadPicture(const QString& FileName, QImage& Picture);
    // Writes Picture in the format of the extension, whole or not at all (the file is
    // replaced only when the new one is complete). A ".JPG" name asks for the quality
    // ("JPEG компрессия"). Returns false after a message when the extension is not
    // written, the picture is empty or the file cannot be written.
    bool SavePicture(const QString& FileName, const QImage& Picture);

    // The extension with its dot, letters a to z upper-cased; empty when there is none.
    static QString Extension(const QString& FileName);
    // Whether LoadPicture / SavePicture handle the extension of FileName.
    static bool CanLoad(const QString& FileName);
    static bool CanSave(const QString& FileName);
    // The kind of FileName's extension; nullptr for a file that is no picture file.
    static const PictureFileKind* Kind(const QString& FileName);
    // Asks the JPEG quality ("JPEG компрессия", "Сжатие, % = ", default "100") and returns
    // the low 8 bits of the answer: 300 gives 44, -1 gives 255; Cancel, an empty answer or
    // one that is no integer give 100.
    static int AskJpegQuality();
};

} // namespace druvik
