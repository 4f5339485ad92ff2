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

// The exact sum is s / 100 with s = 30 R + 59 G + 11 B. The extended result rounds
// as s / 100 does unless s / 100 ends in exactly one half, where the rounding of
// the weights decides: those few colours go the slow way.
inline uint32_t WeightedSum(uint32_t p)
{
    return 30 * ((p >> 16) & 0xFF) + 59 * ((p >> 8) & 0xFF) + 11 * (p & 0xFF);
}

// One row, a plain loop that the compiler vectorises, built for AVX2 as well and
// chosen when the program starts. Returns whether a colour of the row is a tie.
__attribute__((target_clones("avx2", "default"))) bool GrayRow(const uint32_t* __restrict in,
                                                               uint32_t* __restrict out, int n)
{
    uint32_t ties = 0;
    for (int x = 0; x < n; ++x) {
        const uint32_t s = WeightedSum(in[x]);
        const uint32_t q = (s * 5243u) >> 19; // s / 100 for s <= 25549
        const uint32_t rest = s - 100 * q;
        ties |= rest == 50;
        out[x] = GrayPixel(q + (rest > 50));
    }
    return ties != 0;
}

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
    // Row by row through memory, then the bar through the columns: each pixel's
    // grey depends on that pixel alone, so the order of work changes nothing else.
    for (int y = 0; y < h; ++y) {
        const auto* in = reinterpret_cast<const uint32_t*>(source.constScanLine(y));
        auto* out = reinterpret_cast<uint32_t*>(result.scanLine(y));
        if (GrayRow(in, out, w))
            for (int x = 0; x < w; ++x)
                if (WeightedSum(in[x]) % 100 == 50)
                    out[x] = GrayPixel(GrayLevel((in[x] >> 16) & 0xFF, (in[x] >> 8) & 0xFF, in[x] & 0xFF));
    }
    if (ProgressBar) {
        int shown = -1;
        for (int x = 0; x < w; ++x) {
            const int position = int(Round((long double)x * 100 / w));
            if (position != shown)
                ProgressBar->SetPosition(shown = position);
        }
    }
    Picture = result;
}

} // namespace druvik
