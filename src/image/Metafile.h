#pragma once
// Windows metafiles (WMF through libwmf, EMF through libemf2svg), turned into SVG and
// drawn with Qt's SVG renderer.
#include <QByteArray>
#include <QImage>

#include <stdexcept>

namespace druvik {

class MetafileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class MetafileKind { None, Wmf, Emf };

// By content: an EMF header record, or a WMF with or without the placeable header.
MetafileKind DetectMetafile(const QByteArray& Bytes);

QByteArray WmfToSvg(const QByteArray& Bytes);
QByteArray EmfToSvg(const QByteArray& Bytes);

// The metafile drawn at its own size on white (scaled down to fit MaxMetafileSide
// pixels on its longer side). Raises MetafileError.
constexpr int MaxMetafileSide = 8192;
QImage RenderMetafile(const QByteArray& Bytes);

} // namespace druvik
