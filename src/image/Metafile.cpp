#include "image/Metafile.h"

#include <QPainter>
#include <QSvgRenderer>

#include <libwmf/api.h>
#include <libwmf/svg.h>

#include <emf2svg.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace druvik {

namespace {

uint32_t Get32(const QByteArray& b, qsizetype at)
{
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}

uint16_t Get16(const QByteArray& b, qsizetype at) { return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8); }

// Owns a libwmf session.
class WmfSession {
public:
    WmfSession()
    {
        wmfAPI_Options options{};
        options.function = wmf_svg_function;
        const unsigned long flags = WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_DEBUG;
        if (wmf_api_create(&api, flags, &options) != wmf_E_None) {
            if (api)
                wmf_api_destroy(api);
            api = nullptr;
            throw MetafileError("WMF: не удалось начать чтение метафайла");
        }
    }
    ~WmfSession()
    {
        if (api)
            wmf_api_destroy(api);
    }
    WmfSession(const WmfSession&) = delete;
    WmfSession& operator=(const WmfSession&) = delete;

    void Check(wmf_error_t error, const char* what) const
    {
        if (error != wmf_E_None || api->err != wmf_E_None)
            throw MetafileError(std::string("WMF: ") + what);
    }

    wmfAPI* api = nullptr;
};

[[noreturn]] void Damaged(const char* kind, const QString& why)
{
    throw MetafileError(QStringLiteral("%1: метафайл поврежден: %2").arg(QLatin1String(kind), why).toStdString());
}

// Whether the Length bytes from At lie within a record or file of Size bytes; 64-bit sums, so no
// field can wrap around.
bool Within(uint64_t At, uint64_t Length, uint64_t Size) { return At <= Size && Length <= Size - At; }

// The byte ranges that a record of the enhanced metafile points at inside itself.
struct EmfRange {
    uint32_t Type;
    uint32_t OffsetAt; // where the record holds the range's offset
    uint32_t LengthAt; // and its length in bytes
};

constexpr uint32_t EmrHeader = 1, EmrEof = 14, EmrComment = 70, EmrExtTextOutA = 83, EmrExtTextOutW = 84;

// The bitmaps of the block transfers and pattern brushes (header and bits of each).
constexpr EmfRange EmfRanges[] = {
    {76, 84, 88},   {76, 92, 96},   // EMR_BITBLT
    {77, 84, 88},   {77, 92, 96},   // EMR_STRETCHBLT
    {78, 84, 88},   {78, 92, 96},   {78, 112, 116}, {78, 120, 124}, // EMR_MASKBLT and its mask
    {79, 96, 100},  {79, 104, 108}, {79, 124, 128}, {79, 132, 136}, // EMR_PLGBLT and its mask
    {80, 48, 52},   {80, 56, 60},   // EMR_SETDIBITSTODEVICE
    {81, 48, 52},   {81, 56, 60},   // EMR_STRETCHDIBITS
    {93, 16, 20},   {93, 24, 28},   // EMR_CREATEMONOBRUSH
    {94, 16, 20},   {94, 24, 28},   // EMR_CREATEDIBPATTERNBRUSHPT
    {95, 12, 16},   {95, 20, 24},   // EMR_EXTCREATEPEN
    {114, 84, 88},  {114, 92, 96},  // EMR_ALPHABLEND
    {116, 84, 88},  {116, 92, 96},  // EMR_TRANSPARENTBLT
};

// Refuses an enhanced metafile whose header or records point outside the file: the library
// trusts these fields and would read past its buffer.
void CheckEmf(const QByteArray& Bytes)
{
    const uint64_t fileSize = uint64_t(Bytes.size());
    const uint32_t headerSize = fileSize >= 88 ? Get32(Bytes, 4) : 0;
    if (headerSize < 88 || headerSize % 4 != 0 || headerSize > fileSize)
        Damaged("EMF", QStringLiteral("заголовок выходит за конец файла"));
    const uint32_t total = Get32(Bytes, 48);
    if (total < headerSize)
        Damaged("EMF", QStringLiteral("длина в заголовке (%1 байт) меньше самого заголовка (%2 байт)").arg(total).arg(headerSize));
    if (total > fileSize)
        Damaged("EMF", QStringLiteral("длина в заголовке (%1 байт) больше файла (%2 байт)").arg(total).arg(fileSize));
    const uint32_t descriptionChars = Get32(Bytes, 60);
    const uint32_t descriptionAt = Get32(Bytes, 64);
    if (descriptionChars != 0 || descriptionAt != 0) {
        // Two texts, each ended by a zero character, inside the header record.
        bool ended = false;
        if (descriptionChars != 0 && descriptionAt >= 88
            && Within(descriptionAt, uint64_t(descriptionChars) * 2, headerSize))
            for (uint64_t i = 0; i < descriptionChars && !ended; ++i)
                ended = Get16(Bytes, qsizetype(descriptionAt + 2 * i)) == 0;
        if (!ended)
            Damaged("EMF", QStringLiteral("описание выходит за конец заголовка"));
    }
    if (headerSize >= 100) {
        const uint32_t pixelFormatSize = Get32(Bytes, 88);
        const uint32_t pixelFormatAt = Get32(Bytes, 92);
        if (pixelFormatSize != 0 && (pixelFormatAt < 88 || !Within(pixelFormatAt, pixelFormatSize, headerSize)))
            Damaged("EMF", QStringLiteral("формат пикселов выходит за конец заголовка"));
    }
    uint64_t at = headerSize;
    for (;;) {
        if (!Within(at, 8, total))
            Damaged("EMF", QStringLiteral("нет записи конца метафайла"));
        const uint32_t type = Get32(Bytes, qsizetype(at));
        const uint32_t size = Get32(Bytes, qsizetype(at + 4));
        if (size < 8 || size % 4 != 0 || !Within(at, size, total))
            Damaged("EMF", QStringLiteral("запись по смещению %1 выходит за конец файла").arg(at));
        if (type == EmrHeader)
            Damaged("EMF", QStringLiteral("второй заголовок по смещению %1").arg(at));
        auto field = [&](uint32_t offset) -> uint64_t { return offset + 4 <= size ? Get32(Bytes, qsizetype(at + offset)) : 0; };
        auto inside = [&](uint64_t offset, uint64_t length) { return length == 0 || (offset >= 8 && Within(offset, length, size)); };
        bool sound = true;
        for (const EmfRange& r : EmfRanges)
            if (r.Type == type)
                sound = sound && inside(field(r.OffsetAt), field(r.LengthAt));
        if (type == EmrComment)
            sound = Within(12, field(8), size);
        if (type == EmrExtTextOutA || type == EmrExtTextOutW) {
            const uint64_t chars = field(44);
            sound = inside(field(48), chars * (type == EmrExtTextOutW ? 2 : 1));
            if (field(72) != 0)
                sound = sound && inside(field(72), chars * ((field(52) & 0x2000) ? 8 : 4)); // ETO_PDY: pairs
        }
        if (type == EmrEof)
            sound = field(8) == 0 || inside(field(12), uint64_t(field(8)) * 4);
        if (!sound)
            Damaged("EMF", QStringLiteral("данные записи по смещению %1 выходят за ее конец").arg(at));
        if (type == EmrEof)
            return;
        at += size;
    }
}

// The window that a Windows metafile sets once for its drawing (SetWindowOrg, SetWindowExt);
// Known false when it changes its mapping in other ways (a mapping mode, a viewport, a
// second window), where the frame cannot be told from the records alone.
struct WmfWindow {
    bool Known = true;
    int OrgX = 0, OrgY = 0, ExtX = 0, ExtY = 0;
    bool HasOrg = false, HasExt = false;
};

// A copy of the metafile (after a placeable header, if any) whose records were walked:
// every record lies within the file and ends the metafile at its end record or at the
// end of the file; the header's largest-record field, which the library allocates by,
// is set to the largest record found, so a damaged header cannot make it ask for gigabytes.
QByteArray CheckedWmf(const QByteArray& Bytes, WmfWindow& Window)
{
    QByteArray out = Bytes;
    const qsizetype start = Bytes.size() >= 4 && Get32(Bytes, 0) == 0x9AC6CDD7 ? 22 : 0;
    const uint64_t fileSize = uint64_t(Bytes.size());
    if (!Within(start, 18, fileSize))
        Damaged("WMF", QStringLiteral("заголовок выходит за конец файла"));
    const uint64_t headerSize = uint64_t(Get16(Bytes, start + 2)) * 2;
    if (headerSize < 18 || !Within(start, headerSize, fileSize))
        Damaged("WMF", QStringLiteral("заголовок выходит за конец файла"));
    uint64_t at = start + headerSize;
    uint32_t largest = 3;
    while (Within(at, 6, fileSize)) {
        const uint64_t words = Get32(Bytes, qsizetype(at));
        const uint16_t function = Get16(Bytes, qsizetype(at + 4));
        if (words < 3 || !Within(at, words * 2, fileSize))
            Damaged("WMF", QStringLiteral("запись по смещению %1 выходит за конец файла").arg(at));
        largest = std::max(largest, uint32_t(words));
        const auto param = [&](int i) { return words * 2 >= uint64_t(8 + 2 * i) ? int(int16_t(Get16(Bytes, qsizetype(at + 6 + 2 * i)))) : 0; };
        switch (function) {
        case 0x020B: // META_SETWINDOWORG (y, x)
            Window.Known = Window.Known && !Window.HasOrg;
            Window.HasOrg = true;
            Window.OrgY = param(0);
            Window.OrgX = param(1);
            break;
        case 0x020C: // META_SETWINDOWEXT (y, x)
            Window.Known = Window.Known && !Window.HasExt;
            Window.HasExt = true;
            Window.ExtY = param(0);
            Window.ExtX = param(1);
            break;
        case 0x0103: // META_SETMAPMODE
        case 0x020D: // META_SETVIEWPORTORG
        case 0x020E: // META_SETVIEWPORTEXT
        case 0x020F: // META_OFFSETWINDOWORG
        case 0x0211: // META_OFFSETVIEWPORTORG
        case 0x0410: // META_SCALEWINDOWEXT
        case 0x0412: // META_SCALEVIEWPORTEXT
            Window.Known = false;
            break;
        default:
            break;
        }
        at += words * 2;
        if (function == 0) // META_EOF
            break;
    }
    const qsizetype maxRecordAt = start + 12;
    if (Get32(Bytes, maxRecordAt) != largest)
        for (int i = 0; i < 4; ++i)
            out[maxRecordAt + i] = char((largest >> (8 * i)) & 0xFF);
    return out;
}

} // namespace

MetafileKind DetectMetafile(const QByteArray& Bytes)
{
    if (Bytes.size() >= 44 && Get32(Bytes, 0) == 1 && Get32(Bytes, 40) == 0x464D4520)
        return MetafileKind::Emf;
    if (Bytes.size() >= 22 && Get32(Bytes, 0) == 0x9AC6CDD7)
        return MetafileKind::Wmf;
    // A metafile header without the placeable one: type 1 or 2, nine words long.
    if (Bytes.size() >= 18 && (Get16(Bytes, 0) == 1 || Get16(Bytes, 0) == 2) && Get16(Bytes, 2) == 9)
        return MetafileKind::Wmf;
    return MetafileKind::None;
}

QByteArray WmfToSvg(const QByteArray& Bytes)
{
    WmfWindow window;
    QByteArray input = CheckedWmf(Bytes, window); // a copy: libwmf reads through a non-const pointer
    WmfSession session;
    wmfAPI* api = session.api;
    session.Check(wmf_mem_open(api, reinterpret_cast<unsigned char*>(input.data()), long(input.size())),
                  "файл не является метафайлом");
    wmfD_Rect bbox{};
    session.Check(wmf_scan(api, 0, &bbox), "метафайл поврежден");
    unsigned int width = 0, height = 0;
    session.Check(wmf_display_size(api, &width, &height, 96, 96), "у метафайла нет размеров");
    if (width == 0 || height == 0)
        throw MetafileError("WMF: у метафайла нет размеров");

    // The picture is the placeable header's frame, and the metafile's window is mapped onto
    // it (as the system plays a metafile into a rectangle), not the extent of what it draws:
    // a rectangle keeps its place whatever else is drawn. The library's coordinates are
    // points, 72 / Inch of them a metafile unit, from the window's origin.
    if (Get32(Bytes, 0) == 0x9AC6CDD7 && window.Known) {
        const int inch = Get16(Bytes, 14);
        const int left = int16_t(Get16(Bytes, 6)), top = int16_t(Get16(Bytes, 8));
        const int right = int16_t(Get16(Bytes, 10)), bottom = int16_t(Get16(Bytes, 12));
        const double point = inch > 0 ? 72.0 / inch : 0;
        wmfD_Rect frame{};
        if (window.HasExt && window.ExtX > 0 && window.ExtY > 0) {
            frame.BR.x = float(window.ExtX * point);
            frame.BR.y = float(window.ExtY * point);
        } else if (!window.HasExt) {
            frame.TL.x = float((left - window.OrgX) * point);
            frame.TL.y = float((top - window.OrgY) * point);
            frame.BR.x = float((right - window.OrgX) * point);
            frame.BR.y = float((bottom - window.OrgY) * point);
        }
        if (point > 0 && frame.BR.x > frame.TL.x && frame.BR.y > frame.TL.y)
            bbox = frame;
    }

    wmf_svg_t* ddata = WMF_SVG_GetData(api);
    ddata->bbox = bbox;
    ddata->width = width;
    ddata->height = height;
    ddata->flags |= WMF_SVG_INLINE_IMAGES;
    ddata->out = wmf_stream_create(api, nullptr);
    if (!ddata->out)
        throw MetafileError("WMF: недостаточно памяти");
    const wmf_error_t played = wmf_play(api, 0, &bbox);
    char* text = nullptr;
    unsigned long length = 0;
    wmf_stream_destroy(api, ddata->out, &text, &length);
    ddata->out = nullptr;
    QByteArray svg(text ? text : "", text ? qsizetype(length) : 0);
    wmf_mem_close(api);
    session.Check(played, "метафайл не удалось нарисовать");
    return svg;
}

namespace {

// The frame of an enhanced metafile in the pixels of its reference device, as the bounds
// that the library draws to (it translates by their top left and takes their width): the
// header's frame rectangle (hundredths of a millimetre, both corners inside) at the
// device's pixels per millimetre, else the header's bounds (pixels, both corners inside).
void SetEmfFrame(QByteArray& Bytes)
{
    auto get = [&](int at) { return int32_t(Get32(Bytes, at)); };
    auto put = [&](int at, int32_t v) {
        for (int i = 0; i < 4; ++i)
            Bytes[at + i] = char((uint32_t(v) >> (8 * i)) & 0xFF);
    };
    const double devX = get(72), devY = get(76), mmX = get(80), mmY = get(84);
    int64_t l = get(8), t = get(12), r = get(16), b = get(20);
    const int64_t fl = get(24), ft = get(28), fr = get(32), fb = get(36);
    if (devX > 0 && devY > 0 && mmX > 0 && mmY > 0 && fr > fl && fb > ft) {
        const double kx = devX / (mmX * 100), ky = devY / (mmY * 100);
        const double corners[] = {fl * kx, ft * ky, fr * kx, fb * ky};
        for (double c : corners)
            if (!(std::fabs(c) < 1e9))
                return; // no frame of pixels: the library's own reading
        l = std::llround(corners[0]);
        t = std::llround(corners[1]);
        r = std::llround(corners[2]);
        b = std::llround(corners[3]);
    }
    if (r < l || b < t || r - l >= MaxMetafileSide * 64 || b - t >= MaxMetafileSide * 64 || r >= INT32_MAX ||
        b >= INT32_MAX)
        return; // the library's own reading
    put(8, int32_t(l));
    put(12, int32_t(t));
    put(16, int32_t(r + 1));
    put(20, int32_t(b + 1));
}

} // namespace

QByteArray EmfToSvg(const QByteArray& Bytes)
{
    CheckEmf(Bytes);
    generatorOptions options{};
    options.nameSpace = nullptr;
    options.verbose = false;
    options.emfplus = true;
    options.svgDelimiter = true;
    QByteArray input = Bytes;
    SetEmfFrame(input);
    char* out = nullptr;
    size_t length = 0;
    const int ok = emf2svg(input.data(), size_t(input.size()), &out, &length, &options);
    QByteArray svg(out ? out : "", out ? qsizetype(length) : 0);
    std::free(out);
    if (!ok || svg.isEmpty())
        throw MetafileError("EMF: метафайл поврежден или не может быть нарисован");
    return svg;
}

QImage RenderMetafile(const QByteArray& Bytes)
{
    QImage image;
    RenderMetafile(Bytes, [&](int w, int h) {
        image = QImage(w, h, QImage::Format_RGB32);
        // The drawing goes into this picture's own pixels, not into a copy of it.
        return image.isNull() ? QImage() : QImage(image.bits(), w, h, image.bytesPerLine(), image.format());
    });
    return image;
}

void RenderMetafile(const QByteArray& Bytes, const std::function<QImage(int Width, int Height)>& Target)
{
    QByteArray svg;
    switch (DetectMetafile(Bytes)) {
    case MetafileKind::Wmf:
        svg = WmfToSvg(Bytes);
        break;
    case MetafileKind::Emf:
        svg = EmfToSvg(Bytes);
        break;
    case MetafileKind::None:
        throw MetafileError("файл не является метафайлом Windows");
    }
    QSvgRenderer renderer(svg);
    if (!renderer.isValid())
        throw MetafileError("метафайл не удалось нарисовать");
    QSizeF size = renderer.defaultSize();
    if (size.isEmpty())
        size = renderer.viewBoxF().size();
    if (size.isEmpty())
        throw MetafileError("у метафайла нет размеров");
    const double longer = std::max(size.width(), size.height());
    if (longer > MaxMetafileSide)
        size *= MaxMetafileSide / longer;
    const QSize pixels(std::max(1, int(std::lround(size.width()))), std::max(1, int(std::lround(size.height()))));
    QImage image = Target(pixels.width(), pixels.height());
    if (image.isNull())
        throw MetafileError("метафайл слишком велик для рисования");
    image.fill(Qt::white);
    QPainter painter(&image);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(pixels)));
    painter.end();
}

} // namespace druvik
