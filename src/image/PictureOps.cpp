// The picture operations of the picture store: median filter, negative,
// black-and-white, greyscale, mirrors and split by shades.
#include "Pictures.h"

#include "image/MedianFilter.h"
#include "image/NewPicture.h"
#include "image/PointRows.h"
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
// row by row through memory, in bands of rows on all cores (the fastest order;
// the pixels come out the same as column by column) and then move the bar
// through the columns. The bar is not
// painted meanwhile anyway: no message is handled until the operation ends.
template <class Course, class Row>
QImage MapPixels(const QImage& picture, Course& course, Row row)
{
    const QImage source = Rgb32(picture);
    const int w = source.width(), h = source.height();
    QImage result = NewPicture(w, h);
    uchar* bits = result.bits();
    const qsizetype stride = result.bytesPerLine();
    EachRowBand(w, h, [&](int from, int to) {
        for (int y = from; y < to; ++y)
            row(Line(source, y), reinterpret_cast<uint32_t*>(bits + y * stride), w);
    });
    for (int x = 0; x < w; ++x)
        course.SetPosition(ColumnPercent(x, w));
    return result;
}

} // namespace

void TPictures::MedianFilter(int SizeX, int SizeY, QImage& Picture)
{
    // A window needs at least one pixel each way; the limit is tested without overflow.
    SizeX = std::max(SizeX, 1);
    SizeY = std::max(SizeY, 1);
    if (int64_t(SizeX) * int64_t(SizeY) > 100)
        SizeX = SizeY = 10;
    Course course(*this, QStringLiteral("Медианная фильтрация изображения"), Picture, true);

    const QImage source = Rgb32(Picture);
    const int w = source.width(), h = source.height();
    const int lastX0 = w - SizeX;
    // The bar after window column x0 is Round(x0 * 100 / (W - SizeX)); a picture
    // exactly as wide as the window has one column of windows and shows 100.
    int reported = 0;
    auto columnsDone = [&](int done) {
        for (; reported < done; ++reported)
            course.SetPosition(lastX0 == 0 ? 100 : ColumnPercent(reported, lastX0));
    };
    if (SizeX * SizeY == 1 || h < SizeY) {
        // Each window's median is its own pixel, or there is no window at all.
        columnsDone(lastX0 + 1);
        return;
    }
    if (lastX0 < 0)
        return;

    QImage result = NewPicture(w, h);
    // The filtered picture keeps what the picture says of itself besides its pixels.
    CopyPictureInfo(source, result);
    median::Filter(source, result, SizeX, SizeY, columnsDone);
    Picture = result;
}

void TPictures::Negative(QImage& Picture)
{
    Course course(*this, QStringLiteral("Преобразование в негативное изображение"), Picture, true);
    Picture = MapPixels(Picture, course, NegativeRow);
}

void TPictures::BlackWhite(int Percent, QImage& Picture)
{
    // Beyond 0..100 the threshold would leave the colour range (and 32 bits).
    const int32_t threshold = std::clamp(Percent, 0, 100) * 0xFFFFFF / 100;
    Course course(*this, QStringLiteral("Преобразование в черно-белое изображение"), Picture, true);
    Picture = MapPixels(Picture, course, [threshold](const uint32_t* in, uint32_t* out, int n) {
        BlackWhiteRow(in, out, n, threshold);
    });
}

void TPictures::GrayScale(QImage& Picture)
{
    Course course(*this, QStringLiteral("Преобразование в оттенки серого"), Picture, true);
    PictureToGray(Picture, &Progress());
}

void TPictures::MirrorHorizontal(QImage& Picture)
{
    Course course(*this, QStringLiteral("Отражение по горизонтали"), Picture, true);
    Picture = MapPixels(Picture, course, [](const uint32_t* in, uint32_t* out, int n) { std::reverse_copy(in, in + n, out); });
}

void TPictures::MirrorVertical(QImage& Picture)
{
    Course course(*this, QStringLiteral("Отражение по вертикали"), Picture, true);
    const QImage source = Rgb32(Picture);
    const int w = source.width(), h = source.height();
    QImage result = NewPicture(w, h);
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
    Course course(*this, QStringLiteral("Paзделение по оттенкам"), Picture, true);
    // The pixel turns white when c < Color1 (mode 0), c >= Color1 (mode 1) or c >= Mid (mode 2).
    const int32_t bound = Mode == 2 ? mid : c1;
    const bool below = Mode == 0;
    const bool never = Mode < 0 || Mode > 2;
    Picture = MapPixels(Picture, course, [=](const uint32_t* in, uint32_t* out, int n) {
        SplitRow(in, out, n, bound, below, never);
    });
}

} // namespace druvik
