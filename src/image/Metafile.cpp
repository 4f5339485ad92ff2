#include "image/Metafile.h"

#include <QPainter>
#include <QSvgRenderer>

#include <libwmf/api.h>
#include <libwmf/svg.h>

#include <emf2svg.h>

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
    WmfSession session;
    wmfAPI* api = session.api;
    QByteArray input = Bytes; // libwmf reads through a non-const pointer
    session.Check(wmf_mem_open(api, reinterpret_cast<unsigned char*>(input.data()), long(input.size())),
                  "файл не является метафайлом");
    wmfD_Rect bbox{};
    session.Check(wmf_scan(api, 0, &bbox), "метафайл поврежден");
    unsigned int width = 0, height = 0;
    session.Check(wmf_display_size(api, &width, &height, 96, 96), "у метафайла нет размеров");
    if (width == 0 || height == 0)
        throw MetafileError("WMF: у метафайла нет размеров");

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

QByteArray EmfToSvg(const QByteArray& Bytes)
{
    generatorOptions options{};
    options.nameSpace = nullptr;
    options.verbose = false;
    options.emfplus = true;
    options.svgDelimiter = true;
    QByteArray input = Bytes;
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
    QImage image(pixels, QImage::Format_RGB32);
    if (image.isNull())
        throw MetafileError("метафайл слишком велик для рисования");
    image.fill(Qt::white);
    QPainter painter(&image);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(pixels)));
    painter.end();
    return image;
}

} // namespace druvik
