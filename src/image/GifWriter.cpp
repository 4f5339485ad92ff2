/*
 * Encodes a QImage as a single-image, 8-bit GIF with libgif, whose output callback writes straight
 * into the given QIODevice. The picture is reduced to an indexed palette, which becomes the global
 * colour map. The screen descriptor, the image descriptor and each scanline are then put in that
 * order. Any libgif failure becomes a GifWriteError carrying libgif's text, and the handle is
 * closed on every path.
 */
#include "image/GifWriter.h"

#include <QIODevice>

#include <gif_lib.h>

#include <memory>
#include <vector>

namespace druvik {

namespace {

// UserData is the device passed to EGifOpen; QIODevice::write returns the count written, or -1
// when the device fails.
int WriteToDevice(GifFileType* gif, const GifByteType* bytes, int length)
{
    auto* device = static_cast<QIODevice*>(gif->UserData);
    return int(device->write(reinterpret_cast<const char*>(bytes), length));
}

[[noreturn]] void Fail(int code)
{
    // GifErrorString gives null for a code it does not know, hence the fallback text.
    throw GifWriteError(std::string("GIF: ") + (GifErrorString(code) ? GifErrorString(code) : "ошибка записи"));
}

// The colour map of libgif must have a power-of-two size from 2 to 256.
int MapSize(int colours)
{
    // Doubles from 2: five colours pass 2 and 4 and stop at 8, and one colour still gets 2.
    int size = 2;
    while (size < colours)
        size *= 2;
    return size;
}

} // namespace

void WriteGif(const QImage& Picture, QIODevice& Device)
{
    if (Picture.isNull())
        throw GifWriteError("GIF: рисунок пуст");
    if (Picture.width() > 65535 || Picture.height() > 65535)
        throw GifWriteError("GIF: рисунок слишком велик для файла GIF");
    // Going through RGB32 first drops alpha and brings any source format to Indexed8 the same way,
    // leaving at most 256 table entries.
    const QImage indexed = Picture.convertToFormat(QImage::Format_RGB32).convertToFormat(QImage::Format_Indexed8);
    const QList<QRgb> table = indexed.colorTable();

    const int mapSize = MapSize(int(table.size()));
    std::vector<GifColorType> colours(size_t(mapSize), GifColorType{0, 0, 0});
    for (qsizetype i = 0; i < table.size(); ++i)
        colours[size_t(i)] = GifColorType{GifByteType(qRed(table[i])), GifByteType(qGreen(table[i])),
                                          GifByteType(qBlue(table[i]))};
    std::unique_ptr<ColorMapObject, void (*)(ColorMapObject*)> map(GifMakeMapObject(mapSize, colours.data()),
                                                                   GifFreeMapObject);
    if (!map)
        Fail(E_GIF_ERR_NOT_ENOUGH_MEM);

    int error = 0;
    GifFileType* gif = EGifOpen(&Device, WriteToDevice, &error);
    if (!gif)
        Fail(error);
    // EGifCloseFile frees the handle whatever it returns, so gif is nulled, and close runs exactly
    // once on either path.
    auto close = [&gif]() {
        int closeError = 0;
        const int result = EGifCloseFile(gif, &closeError);
        gif = nullptr;
        return result == GIF_OK ? 0 : closeError;
    };
    try {
        const int w = indexed.width();
        const int h = indexed.height();
        if (EGifPutScreenDesc(gif, w, h, 8, 0, map.get()) != GIF_OK)
            Fail(gif->Error);
        if (EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr) != GIF_OK)
            Fail(gif->Error);
        for (int y = 0; y < h; ++y)
            if (EGifPutLine(gif, const_cast<GifPixelType*>(indexed.constScanLine(y)), w) != GIF_OK)
                Fail(gif->Error);
    } catch (...) {
        close();
        throw;
    }
    // Closing writes the end of the file, so its failure is reported like any other step's.
    if (const int closeError = close())
        Fail(closeError);
}

} // namespace druvik
