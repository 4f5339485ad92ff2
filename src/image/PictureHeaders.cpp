#include "image/PictureHeaders.h"

#include "core/CheckedMath.h"
#include "image/PCXFile.h"
#include "image/PCXImage.h"
#include "files/SystemError.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace druvik {

int64_t ReadAt(int Fd, int64_t Offset, void* Buffer, int64_t Length)
{
    int64_t done = 0;
    auto* out = static_cast<char*>(Buffer);
    while (done < Length) {
        const ssize_t n = pread(Fd, out + done, size_t(Length - done), off_t(Offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

namespace {

// A read error of the file on the way: the check cannot tell, so it refuses.
struct ReadFailure {
    int Errno;
};

// Sizes from a header whose product or sum does not fit in 64 bits: no file holds such a
// picture.
struct Oversized {
    int64_t Width, Height;
};

int64_t Times(int64_t a, int64_t b, int64_t Width, int64_t Height)
{
    int64_t r = 0;
    if (!CheckedMul(a, b, r))
        throw Oversized{Width, Height};
    return r;
}

int64_t Plus(int64_t a, int64_t b, int64_t Width, int64_t Height)
{
    int64_t r = 0;
    if (!CheckedAdd(a, b, r))
        throw Oversized{Width, Height};
    return r;
}

// The file's bytes, read where the checks look, through a window of 64 KiB.
class HeaderSource {
public:
    HeaderSource(int fd, int64_t size) : FFd(fd), FSize(size) {}
    HeaderSource(const uint8_t* bytes, int64_t size) : FBytes(bytes), FSize(size) {}

    int64_t Size() const { return FSize; }

    // The byte at At, or -1 past the end.
    int Byte(int64_t At)
    {
        if (At < 0 || At >= FSize)
            return -1;
        if (FBytes != nullptr)
            return FBytes[At];
        if (At < FWindowAt || At >= FWindowAt + int64_t(FWindow.size())) {
            FWindow.resize(Window);
            const int64_t n = ReadAt(FFd, At, FWindow.data(), Window);
            if (n < 0)
                throw ReadFailure{errno};
            FWindow.resize(size_t(n));
            FWindowAt = At;
            if (n == 0)
                return -1;
        }
        return FWindow[size_t(At - FWindowAt)];
    }
    // Whether Length bytes from At are in the file.
    bool Has(int64_t At, int64_t Length) const { return At >= 0 && Length >= 0 && At <= FSize && Length <= FSize - At; }
    uint32_t Le16(int64_t At) { return uint32_t(Byte(At)) | uint32_t(Byte(At + 1)) << 8; }
    uint32_t Le32(int64_t At) { return Le16(At) | Le16(At + 2) << 16; }
    uint32_t Be16(int64_t At) { return uint32_t(Byte(At)) << 8 | uint32_t(Byte(At + 1)); }
    uint32_t Be32(int64_t At) { return Be16(At) << 16 | Be16(At + 2); }
    bool Starts(const char* Magic, size_t Length)
    {
        if (!Has(0, int64_t(Length)))
            return false;
        for (size_t i = 0; i < Length; ++i)
            if (Byte(int64_t(i)) != uint8_t(Magic[i]))
                return false;
        return true;
    }

private:
    static constexpr int64_t Window = 64 * 1024;
    int FFd = -1;
    const uint8_t* FBytes = nullptr;
    int64_t FSize = 0;
    std::vector<uint8_t> FWindow;
    int64_t FWindowAt = 0;
};

QString Size(int64_t Width, int64_t Height) { return QStringLiteral("%1 × %2").arg(Width).arg(Height); }

QString Cut(const char* Kind, const QString& What)
{
    return QStringLiteral("файл %1 обрывается: %2").arg(QLatin1String(Kind), What);
}

// BMP: the pixel array of an uncompressed bitmap lies in the file; a run-length coded
// one reaches its end code before the end of the file.
QString CheckBmp(HeaderSource& S)
{
    if (!S.Has(0, 18))
        return Cut("BMP", QStringLiteral("нет заголовка"));
    const int64_t offBits = S.Le32(10);
    const uint32_t infoSize = S.Le32(14);
    int64_t width = 0, height = 0;
    uint32_t bits = 0, compression = 0;
    if (infoSize == 12) {
        if (!S.Has(14, 12))
            return Cut("BMP", QStringLiteral("нет заголовка"));
        width = S.Le16(18);
        height = S.Le16(20);
        bits = S.Le16(24);
    } else if (infoSize >= 40) {
        if (!S.Has(14, 40))
            return Cut("BMP", QStringLiteral("нет заголовка"));
        width = int32_t(S.Le32(18));
        height = int32_t(S.Le32(22));
        bits = S.Le16(28);
        compression = S.Le32(30);
    } else {
        return {}; // not a header the checks know: the decoder refuses it
    }
    if (height < 0)
        height = -height;
    if (width <= 0 || height <= 0 || bits == 0 || bits > 32)
        return {};
    if (compression == 0 || compression == 3 || compression == 6) {
        const int64_t row = Plus(Times(width, bits, width, height), 31, width, height) / 32 * 4;
        const int64_t needed = Times(row, height, width, height);
        if (offBits > S.Size() || needed > S.Size() - offBits)
            return QStringLiteral("файл BMP короче, чем нужно рисунку %1 (пикселам нужно %2 байт от смещения %3, в файле %4 байт)")
                .arg(Size(width, height))
                .arg(needed)
                .arg(offBits)
                .arg(S.Size());
        return {};
    }
    if (compression == 1 || compression == 2) {
        // The run-length codes of the rows until the end of the bitmap; a delta or an
        // end of line moves down, and the rows the file describes end the walk too.
        const bool four = compression == 2;
        int64_t at = offBits, rows = 0;
        while (rows < height) {
            const int first = S.Byte(at), second = S.Byte(at + 1);
            if (first < 0 || second < 0)
                return Cut("BMP", QStringLiteral("кодированные строки рисунка %1 кончаются раньше кода конца").arg(Size(width, height)));
            at += 2;
            if (first != 0)
                continue;
            if (second == 0)
                ++rows;
            else if (second == 1)
                return {};
            else if (second == 2) {
                if (S.Byte(at + 1) < 0)
                    return Cut("BMP", QStringLiteral("кодированные строки рисунка %1 кончаются раньше кода конца").arg(Size(width, height)));
                rows += S.Byte(at + 1);
                at += 2;
            } else {
                const int64_t bytes = four ? (second + 1) / 2 : second;
                at += (bytes + 1) / 2 * 2;
            }
        }
        return {};
    }
    return {};
}

// The pixels that the LZW codes of a GIF frame give, from their first sub-block at At up
// to the end code, the end of the sub-blocks or Wanted pixels; -1 for a code that is not
// in the table. Only the lengths of the table's strings are kept.
int64_t LzwPixels(HeaderSource& S, int64_t At, int MinCode, int64_t Wanted)
{
    const int clear = 1 << MinCode, end = clear + 1;
    std::vector<uint16_t> length(4096, 1);
    int size = MinCode + 1, next = clear + 2, previous = -1;
    uint64_t bits = 0;
    int count = 0, left = 0;
    int64_t pixels = 0;
    for (;;) {
        while (count < size) {
            if (left == 0) {
                left = S.Byte(At++);
                if (left <= 0)
                    return pixels; // the sub-blocks end
            }
            const int b = S.Byte(At++);
            if (b < 0)
                return pixels;
            --left;
            bits |= uint64_t(b) << count;
            count += 8;
        }
        const int code = int(bits & ((1u << size) - 1));
        bits >>= size;
        count -= size;
        if (code == clear) {
            size = MinCode + 1;
            next = clear + 2;
            previous = -1;
            continue;
        }
        if (code == end)
            return pixels;
        int64_t n = 0;
        if (code < clear || (code > end && code < next))
            n = length[size_t(code)];
        else if (code == next && previous >= 0)
            n = length[size_t(previous)] + 1;
        else
            return -1;
        pixels += n;
        if (pixels >= Wanted)
            return pixels;
        if (previous >= 0 && next < 4096) {
            length[size_t(next)] = uint16_t(length[size_t(previous)] + 1);
            ++next;
            if (next == (1 << size) && size < 12)
                ++size;
        }
        previous = code;
    }
}

// GIF: the first frame (the one a reader shows) is whole, its codes give all its pixels,
// and it fills a fair part of the picture the file claims.
QString CheckGif(HeaderSource& S)
{
    if (!S.Has(0, 13))
        return Cut("GIF", QStringLiteral("нет заголовка"));
    const int64_t screenW = S.Le16(6), screenH = S.Le16(8);
    const int flags = S.Byte(10);
    int64_t at = 13;
    if (flags & 0x80)
        at += 3 * (int64_t(2) << (flags & 7));
    // Sub-blocks from At to their terminator; the data bytes they hold, or -1 when the
    // file ends first.
    auto blocks = [&](int64_t& At) -> int64_t {
        int64_t data = 0;
        for (;;) {
            const int n = S.Byte(At);
            if (n < 0)
                return -1;
            ++At;
            if (n == 0)
                return data;
            if (!S.Has(At, n))
                return -1;
            data += n;
            At += n;
        }
    };
    for (;;) {
        const int kind = S.Byte(at);
        if (kind < 0)
            return Cut("GIF", QStringLiteral("нет ни одного кадра"));
        if (kind == 0x3B)
            return QStringLiteral("в файле GIF нет ни одного кадра");
        if (kind == 0x21) {
            at += 2;
            if (!S.Has(at - 2, 2) || blocks(at) < 0)
                return Cut("GIF", QStringLiteral("блок расширения не закончен"));
            continue;
        }
        if (kind != 0x2C)
            return {}; // not a block the checks know: the decoder tells
        if (!S.Has(at, 11))
            return Cut("GIF", QStringLiteral("нет описания кадра"));
        const int64_t frameW = S.Le16(at + 5), frameH = S.Le16(at + 7);
        const int frameFlags = S.Byte(at + 9);
        at += 10;
        if (frameFlags & 0x80)
            at += 3 * (int64_t(2) << (frameFlags & 7));
        const int minCode = S.Byte(at);
        if (minCode < 0)
            return Cut("GIF", QStringLiteral("кадр %1 не закончен").arg(Size(frameW, frameH)));
        ++at;
        const int64_t codesAt = at;
        const int64_t data = blocks(at);
        if (data < 0)
            return Cut("GIF", QStringLiteral("кадр %1 не закончен").arg(Size(frameW, frameH)));
        // The codes must give every pixel of the frame: a reader fills what they do not
        // give with the background, which the analysis would take for a particle.
        if (minCode >= 1 && minCode <= 11) {
            const int64_t pixels = LzwPixels(S, codesAt, minCode, frameW * frameH);
            if (pixels < 0)
                return QStringLiteral("кадр GIF %1 поврежден: код, которого нет в таблице").arg(Size(frameW, frameH));
            if (pixels < frameW * frameH)
                return QStringLiteral("в кадре GIF %1 слишком мало данных (%2 байт): коды дают %3 пикселов из %4")
                    .arg(Size(frameW, frameH))
                    .arg(data)
                    .arg(pixels)
                    .arg(frameW * frameH);
        }
        const int64_t screen = screenW * screenH, frame = frameW * frameH;
        if (screen > (int64_t(1) << 20) && screen > 4 * frame)
            return QStringLiteral("рисунок GIF %1 больше своего кадра %2 более чем вчетверо")
                .arg(Size(screenW, screenH), Size(frameW, frameH));
        return {};
    }
}

// PNG: the chunks are whole up to IEND, and the compressed rows can give the picture.
QString CheckPng(HeaderSource& S)
{
    int64_t at = 8;
    int64_t width = 0, height = 0, rowBits = 0, compressed = 0;
    bool interlaced = false;
    for (;;) {
        if (!S.Has(at, 8))
            return Cut("PNG", QStringLiteral("нет блока конца IEND"));
        const int64_t length = S.Be32(at);
        const uint32_t type = S.Be32(at + 4);
        if (length > 0x7FFFFFFF || !S.Has(at + 8, length + 4))
            return Cut("PNG", QStringLiteral("блок по смещению %1 выходит за конец файла").arg(at));
        if (type == 0x49484452 && length >= 13) { // IHDR
            width = S.Be32(at + 8);
            height = S.Be32(at + 12);
            const int depth = S.Byte(at + 16), colour = S.Byte(at + 17);
            const int channels = colour == 2 ? 3 : colour == 4 ? 2 : colour == 6 ? 4 : 1;
            rowBits = Times(Times(width, channels, width, height), depth, width, height);
            interlaced = S.Byte(at + 20) == 1;
        } else if (type == 0x49444154) { // IDAT
            compressed += length;
        } else if (type == 0x49454E44) { // IEND
            break;
        }
        at += 12 + length;
    }
    // Deflate gives at most 1032 bytes for one (258 bytes from two bits at best); an
    // interlaced picture has up to seven more filter bytes a row.
    const int64_t raw = Times(height, (rowBits + 7) / 8 + (interlaced ? 8 : 1), width, height);
    if (width > 0 && height > 0 && raw / 1032 > compressed + 64)
        return QStringLiteral("в рисунке PNG %1 слишком мало сжатых данных (%2 байт) для его строк")
            .arg(Size(width, height))
            .arg(compressed);
    return {};
}

// JPEG: the segments and the coded data run on to the end marker.
QString CheckJpeg(HeaderSource& S)
{
    int64_t at = 2;
    for (;;) {
        int marker = S.Byte(at);
        if (marker < 0)
            return Cut("JPEG", QStringLiteral("нет маркера конца рисунка"));
        if (marker != 0xFF)
            return {}; // not a structure the checks know: the decoder tells
        while ((marker = S.Byte(at + 1)) == 0xFF)
            ++at;
        if (marker < 0)
            return Cut("JPEG", QStringLiteral("нет маркера конца рисунка"));
        at += 2;
        if (marker == 0xD9)
            return {};
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8))
            continue;
        if (!S.Has(at, 2))
            return Cut("JPEG", QStringLiteral("нет маркера конца рисунка"));
        const int64_t length = S.Be16(at);
        if (length < 2 || !S.Has(at, length))
            return Cut("JPEG", QStringLiteral("сегмент по смещению %1 выходит за конец файла").arg(at - 2));
        at += length;
        if (marker != 0xDA)
            continue;
        // The coded data of the scan: up to a marker other than a stuffed zero or a restart.
        for (;;) {
            const int b = S.Byte(at);
            if (b < 0)
                return Cut("JPEG", QStringLiteral("кодированные данные кончаются раньше маркера конца рисунка"));
            if (b == 0xFF) {
                const int next = S.Byte(at + 1);
                if (next != 0 && !(next >= 0xD0 && next <= 0xD7))
                    break;
                at += 2;
                continue;
            }
            ++at;
        }
    }
}

// The enhanced metafile's own length, or the Windows metafile's (after its placeable
// header), as far as the file holds it: only that much is read.
PictureCheck CheckMetafile(HeaderSource& S, PictureContent Kind)
{
    PictureCheck check;
    check.Content = Kind;
    if (Kind == PictureContent::Emf) {
        const int64_t total = S.Le32(48);
        check.Needed = std::min(S.Size(), std::max<int64_t>(total, 88));
        return check;
    }
    const int64_t start = S.Le32(0) == 0x9AC6CDD7 ? 22 : 0;
    if (!S.Has(start, 18)) {
        check.Needed = S.Size();
        return check;
    }
    const int64_t words = S.Le32(start + 6);
    check.Needed = std::min(S.Size(), start + std::max<int64_t>(words * 2, 18));
    return check;
}

PictureContent Detect(HeaderSource& S)
{
    if (S.Has(0, 44) && S.Le32(0) == 1 && S.Le32(40) == 0x464D4520)
        return PictureContent::Emf;
    if (S.Has(0, 22) && S.Le32(0) == 0x9AC6CDD7)
        return PictureContent::Wmf;
    if (S.Has(0, 18) && (S.Le16(0) == 1 || S.Le16(0) == 2) && S.Le16(2) == 9)
        return PictureContent::Wmf;
    if (S.Starts("BM", 2))
        return PictureContent::Bmp;
    if (S.Starts("GIF87a", 6) || S.Starts("GIF89a", 6))
        return PictureContent::Gif;
    if (S.Starts("\x89PNG\r\n\x1a\n", 8))
        return PictureContent::Png;
    if (S.Starts("\xFF\xD8\xFF", 3))
        return PictureContent::Jpeg;
    if (S.Starts("II*\0", 4) || S.Starts("MM\0*", 4))
        return PictureContent::Tiff;
    if (S.Starts("\0\0\1\0", 4))
        return PictureContent::Ico;
    return PictureContent::Unknown;
}

PictureCheck Check(HeaderSource& S)
{
    PictureCheck check;
    try {
        check.Content = Detect(S);
        check.Needed = S.Size();
        switch (check.Content) {
        case PictureContent::Bmp:
            check.Error = CheckBmp(S);
            break;
        case PictureContent::Gif:
            check.Error = CheckGif(S);
            break;
        case PictureContent::Png:
            check.Error = CheckPng(S);
            break;
        case PictureContent::Jpeg:
            check.Error = CheckJpeg(S);
            break;
        case PictureContent::Emf:
        case PictureContent::Wmf:
            return CheckMetafile(S, check.Content);
        default:
            break;
        }
    } catch (const ReadFailure& failure) {
        check.Error = SystemErrorText(failure.Errno);
    } catch (const Oversized& size) {
        check.Error = QStringLiteral("заголовок файла заявляет рисунок %1, которого не может вместить ни один файл")
                          .arg(Size(size.Width, size.Height));
    }
    return check;
}

} // namespace

PictureCheck CheckPictureFile(int Fd, int64_t FileSize)
{
    HeaderSource source(Fd, FileSize);
    return Check(source);
}

PictureCheck CheckPictureBytes(const uint8_t* Bytes, int64_t Size)
{
    HeaderSource source(Bytes, Size);
    return Check(source);
}

// A PCX file read header first: one that is no PCX file is refused from its 128 bytes,
// and of a larger file only as much is read as the header's lines can take (a run-length
// code at worst doubles a line) and the palette block at its end.
QImage ReadPcxFile(int Fd, int64_t FileSize, QString& error)
{
    uint8_t header[PCXHeaderSize] = {};
    const int64_t got = ReadAt(Fd, 0, header, int64_t(PCXHeaderSize));
    if (got < 0) {
        error = SystemErrorText(errno);
        return {};
    }
    auto le16 = [&](int at) { return int(header[at] | header[at + 1] << 8); };
    const int64_t width = int64_t(int16_t(le16(8))) - int16_t(le16(4)) + 1;
    const int64_t height = int64_t(int16_t(le16(10))) - int16_t(le16(6)) + 1;
    const bool paletted = int(header[65]) * int(header[3]) != 24;
    std::vector<uint8_t> bytes;
    if (got < int64_t(PCXHeaderSize) || header[0] != 10 || header[1] != 5 || width <= 0 || height <= 0) {
        bytes.assign(header, header + got); // the codec tells what is wrong with it
    } else {
        const int64_t data = 2 * std::max<int64_t>(le16(66), width) * 3 * height + 16;
        const int64_t tail = paletted ? int64_t(PCXPaletteBlockSize) : 0;
        const bool whole = FileSize <= int64_t(PCXHeaderSize) + data + tail;
        try {
            bytes.resize(size_t(whole ? FileSize : int64_t(PCXHeaderSize) + data + tail));
        } catch (const std::bad_alloc&) {
            error = QStringLiteral("недостаточно памяти для файла");
            return {};
        }
        const int64_t head = whole ? FileSize : int64_t(PCXHeaderSize) + data;
        int64_t n = ReadAt(Fd, 0, bytes.data(), head);
        if (n == head && !whole && tail > 0)
            n += ReadAt(Fd, FileSize - tail, bytes.data() + head, tail);
        if (n != int64_t(bytes.size())) {
            error = n < 0 ? SystemErrorText(errno) : QStringLiteral("файл стал короче во время чтения");
            return {};
        }
    }
    QImage image;
    TPCXImage pcx;
    pcx.LoadFromBytes(bytes.data(), bytes.size());
    pcx.AssignTo(image);
    return image;
}

} // namespace druvik
