// The picture operations of the picture store: median filter, negative,
// black-and-white, greyscale, mirrors and split by shades.
#include "Pictures.h"

#include "core/CheckedMath.h"
#include "image/RGB2Gray.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

namespace druvik {

namespace {

inline const uint32_t* Line(const QImage& image, int y)
{
    return reinterpret_cast<const uint32_t*>(image.constScanLine(y));
}

inline QImage Rgb32(const QImage& picture)
{
    return picture.format() == QImage::Format_RGB32 ? picture : picture.convertToFormat(QImage::Format_RGB32);
}

// Operations that build a new picture map each pixel on its own, so they run
// row by row through memory (the fastest order; the pixels come out the same as
// column by column) and then move the bar through the columns. The bar is not
// painted meanwhile anyway: no message is handled until the operation ends.
template <class Course, class Row>
QImage MapPixels(const QImage& picture, Course& course, Row row)
{
    const QImage source = Rgb32(picture);
    const int w = source.width(), h = source.height();
    QImage result(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        row(Line(source, y), reinterpret_cast<uint32_t*>(result.scanLine(y)), w);
    for (int x = 0; x < w; ++x)
        course.SetPosition(ColumnPercent(x, w));
    return result;
}

constexpr uint32_t QtBlack = 0xFF000000u;
constexpr uint32_t QtWhite = 0xFFFFFFFFu;

// The rows of the point operations: plain loops that the compiler vectorises,
// built for AVX2 as well and chosen when the program starts.
#define DRUVIK_ROW __attribute__((target_clones("avx2", "default")))

// $FFFFFF - c: each channel becomes 255 minus itself.
DRUVIK_ROW void NegativeRow(const uint32_t* __restrict in, uint32_t* __restrict out, int n)
{
    for (int x = 0; x < n; ++x)
        out[x] = in[x] ^ 0x00FFFFFFu;
}

DRUVIK_ROW void BlackWhiteRow(const uint32_t* __restrict in, uint32_t* __restrict out, int n, int32_t threshold)
{
    for (int x = 0; x < n; ++x)
        out[x] = int32_t(PixelToColor(in[x])) > threshold ? QtWhite : QtBlack;
}

// White where (c < bound) == below, unless never; otherwise the pixel as it is.
DRUVIK_ROW void SplitRow(const uint32_t* __restrict in, uint32_t* __restrict out, int n, int32_t bound, bool below,
                         bool never)
{
    const uint32_t white = never ? 0u : QtWhite;
    for (int x = 0; x < n; ++x)
        out[x] = in[x] | QtBlack | ((int32_t(PixelToColor(in[x])) < bound) == below ? white : 0u);
}

// Counts of the ranks in the median window on three levels (single ranks, blocks
// of 64 and of 4096), with the median kept between steps: it moves little from
// one window to the next, and empty stretches are skipped block by block.
class RankWindow {
public:
    RankWindow(uint32_t ranks, int middle)
        : FFine(ranks), FMid((ranks >> 6) + 1), FTop((ranks >> 12) + 1), FMiddle(middle)
    {
    }

    void Add(uint32_t r)
    {
        ++FFine[r];
        ++FMid[r >> 6];
        ++FTop[r >> 12];
        FBelow += r < FMedian;
    }
    void Remove(uint32_t r)
    {
        --FFine[r];
        --FMid[r >> 6];
        --FTop[r >> 12];
        FBelow -= r < FMedian;
    }

    // The rank at position FMiddle (from 0) of the window in ascending order.
    uint32_t Median()
    {
        while (FBelow > FMiddle) {
            if ((FMedian & 4095) == 0 && FMedian >= 4096 && FBelow - FTop[(FMedian >> 12) - 1] > FMiddle) {
                FBelow -= FTop[(FMedian >> 12) - 1];
                FMedian -= 4096;
            } else if ((FMedian & 63) == 0 && FMedian >= 64 && FBelow - FMid[(FMedian >> 6) - 1] > FMiddle) {
                FBelow -= FMid[(FMedian >> 6) - 1];
                FMedian -= 64;
            } else {
                --FMedian;
                FBelow -= FFine[FMedian];
            }
        }
        for (;;) {
            if ((FMedian & 4095) == 0 && FBelow + FTop[FMedian >> 12] <= FMiddle) {
                FBelow += FTop[FMedian >> 12];
                FMedian += 4096;
            } else if ((FMedian & 63) == 0 && FBelow + FMid[FMedian >> 6] <= FMiddle) {
                FBelow += FMid[FMedian >> 6];
                FMedian += 64;
            } else if (FBelow + FFine[FMedian] <= FMiddle) {
                FBelow += FFine[FMedian];
                ++FMedian;
            } else {
                return FMedian;
            }
        }
    }

private:
    std::vector<uint8_t> FFine, FMid, FTop; // a window holds at most 100 values
    int FMiddle;
    uint32_t FMedian = 0;
    int FBelow = 0; // values in the window below FMedian
};

// Replaces every colour by its rank among the picture's distinct colours, so that
// the order of the whole 32-bit values is kept in a dense range. Returns the
// colours by rank.
std::vector<TColor> ToRanks(const std::vector<TColor>& values, std::vector<uint32_t>& ranks)
{
    constexpr size_t words = size_t(1) << 18; // one bit per 24-bit colour
    std::vector<uint64_t> present(words, 0);
    for (TColor v : values)
        present[(v & 0xFFFFFF) >> 6] |= uint64_t(1) << (v & 63);
    std::vector<uint32_t> before(words);
    std::vector<TColor> colors;
    uint32_t count = 0;
    for (size_t i = 0; i < words; ++i) {
        before[i] = count;
        for (uint64_t bits = present[i]; bits; bits &= bits - 1)
            colors.push_back(TColor(i * 64 + size_t(std::countr_zero(bits))));
        count += uint32_t(std::popcount(present[i]));
    }
    ranks.resize(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        const TColor v = values[i] & 0xFFFFFF;
        const uint64_t lower = present[v >> 6] & ((uint64_t(1) << (v & 63)) - 1);
        ranks[i] = before[v >> 6] + uint32_t(std::popcount(lower));
    }
    return colors;
}

// Any window: it slides down one row at a time, the row leaving it and the row
// entering it change its counts, and so does each median written inside it.
template <class ColumnDone>
void MedianByCounts(std::vector<TColor>& values, int w, int h, int SizeX, int SizeY, ColumnDone columnDone)
{
    const int lastX0 = w - SizeX;
    std::vector<uint32_t> ranks;
    const std::vector<TColor> colors = ToRanks(values, ranks);
    RankWindow window(uint32_t(colors.size()), SizeX * SizeY / 2);
    const size_t stride = size_t(w);
    const int cx = SizeX / 2, cy = SizeY / 2;
    for (int x0 = 0; x0 <= lastX0; ++x0) {
        uint32_t* column = ranks.data() + x0;
        for (int y = 0; y < SizeY; ++y)
            for (int x = 0; x < SizeX; ++x)
                window.Add(column[y * stride + x]);
        for (int y0 = 0; y0 <= h - SizeY; ++y0) {
            if (y0 > 0) {
                const uint32_t* leaving = column + (y0 - 1) * stride;
                const uint32_t* entering = column + (y0 + SizeY - 1) * stride;
                for (int x = 0; x < SizeX; ++x) {
                    window.Remove(leaving[x]);
                    window.Add(entering[x]);
                }
            }
            const uint32_t median = window.Median();
            uint32_t& target = column[(y0 + cy) * stride + cx];
            if (target != median) {
                window.Remove(target);
                window.Add(median);
                target = median;
            }
        }
        for (int y = h - SizeY; y < h; ++y)
            for (int x = 0; x < SizeX; ++x)
                window.Remove(column[y * stride + x]);
        columnDone(x0);
    }
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = colors[ranks[i]];
}

inline TColor Median3(TColor a, TColor b, TColor c)
{
    return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

struct Triple {
    TColor Low, Mid, High;
};

// Without branches: the order of neighbouring pixels is not predictable.
inline Triple Sorted(TColor a, TColor b, TColor c)
{
    const TColor low = std::min(a, b), high = std::max(a, b);
    return {std::min(low, c), std::min(high, std::max(low, c)), std::max(high, c)};
}

inline Triple SortedRow(const TColor* p)
{
    return Sorted(p[0], p[1], p[2]);
}

// The 3 x 3 window: with each of its rows sorted, its median is the median of the
// largest low, the middle mid and the smallest high.
template <class ColumnDone>
void Median3x3(std::vector<TColor>& values, int w, int h, ColumnDone columnDone)
{
    const size_t stride = size_t(w);
    for (int x0 = 0; x0 <= w - 3; ++x0) {
        TColor* column = values.data() + x0;
        Triple above = SortedRow(column), middle = SortedRow(column + stride);
        for (int y0 = 0; y0 <= h - 3; ++y0) {
            const Triple below = SortedRow(column + (y0 + 2) * stride);
            TColor* centre = column + (y0 + 1) * stride;
            const TColor median = Median3(std::max({above.Low, middle.Low, below.Low}),
                                          Median3(above.Mid, middle.Mid, below.Mid),
                                          std::min({above.High, middle.High, below.High}));
            centre[1] = median;
            above = Sorted(centre[0], median, centre[2]); // the written median is in the next window
            middle = below;
        }
        columnDone(x0);
    }
}

} // namespace

void TPictures::MedianFilter(int SizeX, int SizeY, QImage& Picture)
{
    // A window needs at least one pixel each way; the limit is tested without overflow.
    SizeX = std::max(SizeX, 1);
    SizeY = std::max(SizeY, 1);
    if (int64_t(SizeX) * int64_t(SizeY) > 100)
        SizeX = SizeY = 10;
    TCourse course(*this, QStringLiteral("Медианная фильтрация изображения"), Picture, true);

    std::vector<TColor> values;
    ReadPixels(Picture, values);
    const int w = Picture.width(), h = Picture.height();
    const int lastX0 = w - SizeX;
    // The bar after window column x0 is Round(x0 * 100 / (W - SizeX)); a picture
    // exactly as wide as the window has one column of windows and shows 100.
    auto columnDone = [&](int x0) {
        course.SetPosition(lastX0 == 0 ? 100 : ColumnPercent(x0, lastX0));
    };
    if (SizeX * SizeY == 1 || h < SizeY) {
        // Each window's median is its own pixel, or there is no window at all.
        for (int x0 = 0; x0 <= lastX0; ++x0)
            columnDone(x0);
        return;
    }
    if (lastX0 < 0)
        return;

    // Windows run down each column (x0 outer, y0 inner) and write their median in
    // place, so later windows see the values already filtered.
    if (SizeX == 3 && SizeY == 3)
        Median3x3(values, w, h, columnDone);
    else
        MedianByCounts(values, w, h, SizeX, SizeY, columnDone);
    WritePixels(Picture, values);
}

void TPictures::Negative(QImage& Picture)
{
    TCourse course(*this, QStringLiteral("Преобразование в негативное изображение"), Picture, true);
    Picture = MapPixels(Picture, course, NegativeRow);
}

void TPictures::BlackWhite(int Percent, QImage& Picture)
{
    // Beyond 0..100 the threshold would leave the colour range (and 32 bits).
    const int32_t threshold = std::clamp(Percent, 0, 100) * 0xFFFFFF / 100;
    TCourse course(*this, QStringLiteral("Преобразование в черно-белое изображение"), Picture, true);
    Picture = MapPixels(Picture, course, [threshold](const uint32_t* in, uint32_t* out, int n) {
        BlackWhiteRow(in, out, n, threshold);
    });
}

void TPictures::GrayScale(QImage& Picture)
{
    TCourse course(*this, QStringLiteral("Преобразование в оттенки серого"), Picture, true);
    PictureToGray(Picture, &Progress());
}

void TPictures::MirrorHorizontal(QImage& Picture)
{
    TCourse course(*this, QStringLiteral("Отражение по горизонтали"), Picture, true);
    const QImage source = Rgb32(Picture);
    const int w = source.width(), h = source.height();
    QImage result(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        const uint32_t* in = Line(source, y);
        std::reverse_copy(in, in + w, reinterpret_cast<uint32_t*>(result.scanLine(y)));
    }
    for (int x = 0; x < w; ++x)
        course.SetPosition(ColumnPercent(x, w));
    Picture = result;
}

void TPictures::MirrorVertical(QImage& Picture)
{
    TCourse course(*this, QStringLiteral("Отражение по вертикали"), Picture, true);
    const QImage source = Rgb32(Picture);
    const int w = source.width(), h = source.height();
    QImage result(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        std::copy(Line(source, h - 1 - y), Line(source, h - 1 - y) + w, reinterpret_cast<uint32_t*>(result.scanLine(y)));
    for (int x = 0; x < w; ++x)
        course.SetPosition(ColumnPercent(x, w));
    Picture = result;
}

void TPictures::SplitByShades(int Mode, TColor Color1, TColor Color2, QImage& Picture)
{
    // Signed 32-bit comparisons of whole colour values, as TColor is a signed number.
    const int32_t c1 = int32_t(Color1);
    const int32_t mid = int32_t((int64_t(int32_t(Color1)) + int64_t(int32_t(Color2))) / 2);
    TCourse course(*this, QStringLiteral("Paзделение по оттенкам"), Picture, true);
    // The pixel turns white when c < Color1 (mode 0), c >= Color1 (mode 1) or c >= Mid (mode 2).
    const int32_t bound = Mode == 2 ? mid : c1;
    const bool below = Mode == 0;
    const bool never = Mode < 0 || Mode > 2;
    Picture = MapPixels(Picture, course, [=](const uint32_t* in, uint32_t* out, int n) {
        SplitRow(in, out, n, bound, below, never);
    });
}

} // namespace druvik
