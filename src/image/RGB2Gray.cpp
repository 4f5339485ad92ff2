#include "RGB2Gray.h"

#include "core/CheckedMath.h"

#include <algorithm>

static_assert(sizeof(long double) > sizeof(double), "the grey needs the extended type");

namespace druvik {

namespace {

inline uint32_t GrayLevel(uint8_t r, uint8_t g, uint8_t b)
{
    // Red and green first, then blue; every step in extended precision. In double
    // the weights and sums round differently and many halves fall the other way.
    long double sum = (long double)r * 0.3L + (long double)g * 0.59L;
    sum = sum + (long double)b * 0.11L;
    return uint32_t(Round(sum));
}

inline uint32_t GrayPixel(uint32_t level)
{
    return 0xFF000000u | (level * 0x010101u);
}

// Columns are handed out in strips: each row of a strip is one contiguous run of
// pixels, and the bar still moves after every column.
constexpr int StripWidth = 512;

} // namespace

TColor ColorToGray(TColor Color)
{
    return GrayLevel(GetRValue(Color), GetGValue(Color), GetBValue(Color)) * 0x010101u;
}

void PictureToGray(QImage& Picture, TProgress* ProgressBar)
{
    const QImage source =
        Picture.format() == QImage::Format_RGB32 ? Picture : Picture.convertToFormat(QImage::Format_RGB32);
    const int w = source.width(), h = source.height();
    QImage result(w, h, QImage::Format_RGB32);
    int shown = -1;
    for (int x0 = 0; x0 < w; x0 += StripWidth) {
        const int x1 = std::min(w, x0 + StripWidth);
        for (int y = 0; y < h; ++y) {
            const auto* in = reinterpret_cast<const uint32_t*>(source.constScanLine(y));
            auto* out = reinterpret_cast<uint32_t*>(result.scanLine(y));
            // The exact sum is s / 100 with s = 30 R + 59 G + 11 B; the extended
            // result rounds as s / 100 does unless s / 100 ends in exactly one half,
            // where the rounding of the weights decides: those few go the slow way.
            uint32_t ties = 0;
            for (int x = x0; x < x1; ++x) {
                const uint32_t p = in[x];
                const uint32_t s = 30 * ((p >> 16) & 0xFF) + 59 * ((p >> 8) & 0xFF) + 11 * (p & 0xFF);
                const uint32_t q = (s * 5243u) >> 19; // s / 100 for s <= 25549
                const uint32_t rest = s - 100 * q;
                ties |= rest == 50;
                out[x] = GrayPixel(q + (rest > 50));
            }
            if (ties)
                for (int x = x0; x < x1; ++x) {
                    const uint32_t p = in[x];
                    const uint32_t s = 30 * ((p >> 16) & 0xFF) + 59 * ((p >> 8) & 0xFF) + 11 * (p & 0xFF);
                    if (s % 100 == 50)
                        out[x] = GrayPixel(GrayLevel((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF));
                }
        }
        if (ProgressBar)
            for (int x = x0; x < x1; ++x) {
                const int position = int(Round((long double)x * 100 / w));
                if (position != shown)
                    ProgressBar->SetPosition(shown = position);
            }
    }
    Picture = result;
}

} // namespace druvik
