#pragma once
// Windows metafiles (WMF through libwmf, EMF through libemf2svg), turned into SVG and
// drawn with Qt's SVG renderer.
#include <QByteArray>
#include <QImage>

#include <functional>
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

// The metafile drawn on white to its frame (an enhanced metafile's frame rectangle, a Windows
// metafile's placeable header with the metafile's window mapped onto it; the drawing's own
// extent only for a Windows metafile without a placeable header), scaled down to fit
// MaxMetafileSide pixels on its longer side. Raises MetafileError.
constexpr int MaxMetafileSide = 8192;
QImage RenderMetafile(const QByteArray& Bytes);
// The same, drawn into the Format_RGB32 picture that Target gives for the size.
void RenderMetafile(const QByteArray& Bytes, const std::function<QImage(int Width, int Height)>& Target);

} // namespace druvik
