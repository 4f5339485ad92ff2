#pragma once
// What the program reads of a picture file before any picture library sees it: the
// header, and the structure that tells whether the file holds all that the header
// claims. A picture whose stated size the file cannot hold by its format's own
// arithmetic (a BMP's pixel array, a PNG's compressed rows, a GIF's frame) or that ends
// before its picture does (no end of a GIF frame, no end marker of a JPEG, no IEND of a
// PNG, an RLE bitmap without its end) is refused here, at once and before memory is
// taken. Only headers and marker structure are read: the pixels are left to the decoder.
#include <QImage>
#include <QString>

#include <cstdint>

namespace druvik {

// The kinds of content that the checks know; the file's bytes decide, not its name.
enum class PictureContent { Unknown, Bmp, Gif, Png, Jpeg, Tiff, Ico, Emf, Wmf };

// Reads Length bytes at Offset of the file open on Fd into Buffer; returns how many were
// read (fewer at the end of the file), or -1 with errno set.
int64_t ReadAt(int Fd, int64_t Offset, void* Buffer, int64_t Length);

struct PictureCheck {
    PictureContent Content = PictureContent::Unknown;
    // Empty when the file may be handed to a decoder, else why it is refused.
    QString Error;
    // How many bytes from the start of the file the decoder needs (the rest is never
    // read): the metafile's own length; the whole file for the other kinds.
    int64_t Needed = 0;
};

// Checks the file open on Fd of FileSize bytes.
PictureCheck CheckPictureFile(int Fd, int64_t FileSize);

// The same for bytes in memory (the fuzz target and the tests).
PictureCheck CheckPictureBytes(const uint8_t* Bytes, int64_t Size);

// A PCX file, read header first: one that is no PCX file is refused from its 128 bytes,
// and of a larger file only as much is read as the header's lines can take (a run-length
// code at worst doubles a line) and the palette block at its end. The codec's errors
// (PCXError) reach the caller; a read error gives an empty picture with Error set.
QImage ReadPcxFile(int Fd, int64_t FileSize, QString& Error);

} // namespace druvik
