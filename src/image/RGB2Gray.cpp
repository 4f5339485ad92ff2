#include "RGB2Gray.h"

#include "core/CheckedMath.h"
#include "image/NewPicture.h"
#include "image/Pictures.h"
#include "image/PointRows.h"

#include <immintrin.h>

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

// One row; returns whether a colour of the row is a tie.
bool GrayRowPlain(const uint32_t* __restrict in, uint32_t* __restrict out, int n)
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

// The same eight pixels at a time: the bytes B, G, R, A of each pixel times 11,
// 59, 30, 0 summed in pairs and then in fours give s in one step.
__attribute__((target("avx2"))) bool GrayRowAvx2(const uint32_t* __restrict in, uint32_t* __restrict out, int n)
{
    const __m256i weights = _mm256_set1_epi32(int(11u | 59u << 8 | 30u << 16));
    const __m256i ones = _mm256_set1_epi16(1);
    const __m256i divisor = _mm256_set1_epi32(5243), hundred = _mm256_set1_epi32(100);
    const __m256i half = _mm256_set1_epi32(50), alpha = _mm256_set1_epi32(int(0xFF000000u));
    const __m256i spread = _mm256_setr_epi8(0, 0, 0, -1, 4, 4, 4, -1, 8, 8, 8, -1, 12, 12, 12, -1, 0, 0, 0, -1, 4, 4,
                                            4, -1, 8, 8, 8, -1, 12, 12, 12, -1);
    __m256i ties = _mm256_setzero_si256();
    int x = 0;
    for (; x + 8 <= n; x += 8) {
        const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + x));
        const __m256i s = _mm256_madd_epi16(_mm256_maddubs_epi16(p, weights), ones);
        const __m256i q = _mm256_srli_epi32(_mm256_mulhi_epu16(s, divisor), 3);
        const __m256i rest = _mm256_sub_epi32(s, _mm256_mullo_epi16(q, hundred));
        const __m256i level = _mm256_sub_epi32(q, _mm256_cmpgt_epi32(rest, half));
        ties = _mm256_or_si256(ties, _mm256_cmpeq_epi32(rest, half));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x),
                            _mm256_or_si256(_mm256_shuffle_epi8(level, spread), alpha));
    }
    const bool tail = GrayRowPlain(in + x, out + x, n - x);
    return tail || !_mm256_testz_si256(ties, ties);
}

bool GrayRow(const uint32_t* in, uint32_t* out, int n)
{
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2 ? GrayRowAvx2(in, out, n) : GrayRowPlain(in, out, n);
}

} // namespace

TColor ColorToGray(TColor Color)
{
    return GrayLevel(GetRValue(Color), GetGValue(Color), GetBValue(Color)) * 0x010101u;
}

void PictureToGray(QImage& Picture, ProgressReport* ProgressBar)
{
    const QImage source =
        Picture.format() == QImage::Format_RGB32 ? Picture : Picture.convertToFormat(QImage::Format_RGB32);
    const int w = source.width(), h = source.height();
    QImage result = NewPicture(w, h);
    // Row by row through memory, bands of rows on all cores, then the bar through
    // the columns: each pixel's grey depends on that pixel alone, so the order of
    // work changes nothing else.
    uchar* bits = result.bits();
    const qsizetype stride = result.bytesPerLine();
    EachRowBand(w, h, [&](int from, int to) {
        for (int y = from; y < to; ++y) {
            const auto* in = reinterpret_cast<const uint32_t*>(source.constScanLine(y));
            auto* out = reinterpret_cast<uint32_t*>(bits + y * stride);
            if (GrayRow(in, out, w))
                for (int x = 0; x < w; ++x)
                    if (WeightedSum(in[x]) % 100 == 50)
                        out[x] = GrayPixel(GrayLevel((in[x] >> 16) & 0xFF, (in[x] >> 8) & 0xFF, in[x] & 0xFF));
        }
    });
    if (ProgressBar) {
        int shown = -1;
        for (int x = 0; x < w; ++x) {
            const int position = ColumnPercent(x, w);
            if (position != shown)
                ProgressBar->SetPosition(shown = position);
        }
    }
    Picture = result;
}

} // namespace druvik
