// The pixel work of the analysis by shades.
#include "Pictures.h"

#include <cstdlib>

namespace druvik {

void MarkShadePixels(QImage& Picture, TColor Shade, int Tolerance)
{
    // The scan lines are read as one 32-bit pixel per column below, so the caller's picture is
    // converted in place and keeps the new format.
    if (Picture.format() != QImage::Format_RGB32)
        Picture.convertTo(QImage::Format_RGB32);
    const int r0 = GetRValue(Shade), g0 = GetGValue(Shade), b0 = GetBValue(Shade);
    const uint32_t marked = ColorToPixel(MarkColor);
    for (int y = 0; y < Picture.height(); ++y) {
        auto* line = reinterpret_cast<uint32_t*>(Picture.scanLine(y));
        for (int x = 0; x < Picture.width(); ++x) {
            const TColor c = PixelToColor(line[x]);
            // Each channel is compared on its own. With Shade (100,150,200) and Tolerance 10, the
            // pixel (110,140,205) is marked and (111,150,200) is not; Tolerance 0 marks only exact
            // matches.
            if (std::abs(GetRValue(c) - r0) <= Tolerance && std::abs(GetGValue(c) - g0) <= Tolerance &&
                std::abs(GetBValue(c) - b0) <= Tolerance)
                line[x] = marked;
        }
    }
}

QImage MarkedParticles(const QImage& Picture)
{
    // A Format_RGB32 picture is read as it is; any other format is read through a converted copy,
    // leaving the caller's picture unchanged.
    const QImage source =
        Picture.format() == QImage::Format_RGB32 ? Picture : Picture.convertToFormat(QImage::Format_RGB32);
    const int w = source.width(), h = source.height();
    QImage shades(w, h, QImage::Format_RGB32);
    shades.fill(Qt::white);
    for (int y = 2; y < h; ++y) {
        const auto* in = reinterpret_cast<const uint32_t*>(source.constScanLine(y));
        auto* out = reinterpret_cast<uint32_t*>(shades.scanLine(y));
        for (int x = 2; x < w; ++x)
            if (PixelToColor(in[x]) == MarkColor)
                out[x] = ColorToPixel(clBlack);
    }
    return shades;
}

} // namespace druvik
