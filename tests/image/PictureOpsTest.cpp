#include "image/MedianFilter.h"
#include "image/NewPicture.h"
#include "image/Pictures.h"
#include "image/RGB2Gray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <tuple>
#include <vector>

using namespace druvik;

namespace {

// Records what an operation shows in the progress window.
class RecordingProgress : public ProgressReport {
public:
    QString text;
    std::vector<int> positions;
    int shown = 0, hidden = 0, paints = 0;
    void SetText(const QString& t) override { text = t; }
    void Show() override { ++shown; }
    void ProcessMessages() override { ++paints; }
    void SetPosition(int p) override { positions.push_back(p); }
    void Hide() override { ++hidden; }
};

QImage Picture(int w, int h, const std::vector<TColor>& colors)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<uint32_t*>(image.scanLine(y));
        for (int x = 0; x < w; ++x)
            line[x] = ColorToPixel(colors[size_t(x + w * y)]);
    }
    return image;
}

QImage Filled(int w, int h, TColor c)
{
    return Picture(w, h, std::vector<TColor>(size_t(w) * h, c));
}

TColor At(const QImage& image, int x, int y)
{
    return PixelToColor(image.pixel(x, y));
}

std::vector<TColor> Colors(const QImage& image)
{
    std::vector<TColor> v;
    TPictures::ReadPixels(image, v);
    return v;
}

QImage RandomPicture(std::mt19937& rng, int w, int h, TColor mask)
{
    std::vector<TColor> c(size_t(w) * h);
    std::uniform_int_distribution<uint32_t> d(0, 0xFFFFFF);
    for (auto& v : c)
        v = d(rng) & mask;
    return Picture(w, h, c);
}

// The median filter as first written: each window copied, exchange-sorted and its
// middle entry written back into the same array.
std::vector<TColor> ReferenceMedian(std::vector<TColor> a, int w, int h, int sx, int sy)
{
    std::vector<uint32_t> win(size_t(sx) * sy);
    for (int x0 = 0; x0 <= w - sx; ++x0)
        for (int y0 = 0; y0 <= h - sy; ++y0) {
            size_t n = 0;
            for (int x = x0; x < x0 + sx; ++x)
                for (int y = y0; y < y0 + sy; ++y)
                    win[n++] = a[size_t(x + w * y)];
            const int last = int(n) - 1;
            for (int s = 1; s <= last; ++s)
                for (int d = 0; d <= last; ++d)
                    if (win[d] > win[s])
                        std::swap(win[d], win[s]);
            a[size_t(x0 + sx / 2 + w * (y0 + sy / 2))] = win[n / 2];
        }
    return a;
}

// The same filter with each window's middle entry found by std::nth_element (the
// same entry of the same values), for pictures too large for the exchange sort.
std::vector<TColor> QuickReferenceMedian(std::vector<TColor> a, int w, int h, int sx, int sy)
{
    std::vector<uint32_t> win(size_t(sx) * sy);
    for (int x0 = 0; x0 <= w - sx; ++x0)
        for (int y0 = 0; y0 <= h - sy; ++y0) {
            size_t n = 0;
            for (int x = x0; x < x0 + sx; ++x)
                for (int y = y0; y < y0 + sy; ++y)
                    win[n++] = a[size_t(x + w * y)];
            std::nth_element(win.begin(), win.begin() + long(n / 2), win.begin() + long(n));
            a[size_t(x0 + sx / 2 + w * (y0 + sy / 2))] = win[n / 2];
        }
    return a;
}

// Kinds of content that take different ways through the filter: any colours;
// colours sharing their blue and green (told apart by red alone); greys of a few
// levels (many equal values); a smooth picture with a little noise per channel.
enum class Content { AnyColour, RedOnly, FewGreys, Photo };

std::vector<TColor> Contents(std::mt19937& rng, int w, int h, Content content)
{
    std::vector<TColor> c(size_t(w) * h);
    std::uniform_int_distribution<uint32_t> any(0, 0xFFFFFF);
    std::uniform_int_distribution<int> noise(-6, 6);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            TColor& v = c[size_t(x + w * y)];
            switch (content) {
                case Content::AnyColour: v = any(rng); break;
                case Content::RedOnly: v = any(rng) & 0x0101FF; break;
                case Content::FewGreys: v = (any(rng) & 7) * 0x010101u; break;
                case Content::Photo:
                    v = RGBColor(uint8_t(std::clamp(x * 3 + noise(rng), 0, 255)),
                                 uint8_t(std::clamp(y * 2 + noise(rng), 0, 255)),
                                 uint8_t(std::clamp(128 + noise(rng), 0, 255)));
                    break;
            }
        }
    return c;
}

} // namespace

TEST(PictureOps, CourseStoresShowsMovesAndHides)
{
    RecordingProgress progress;
    TPictures pictures(&progress);
    QImage picture = Filled(8, 3, 0x123456);
    const QImage before = picture;
    pictures.Negative(picture);
    EXPECT_EQ(progress.text, QStringLiteral("Преобразование в негативное изображение"));
    EXPECT_EQ(progress.shown, 1);
    EXPECT_EQ(progress.paints, 1);
    EXPECT_EQ(progress.hidden, 1);
    EXPECT_EQ(progress.positions, (std::vector<int>{0, 12, 25, 38, 50, 62, 75, 88}));
    EXPECT_TRUE(pictures.CanUndo());
    EXPECT_EQ(pictures.Store(), before);
    pictures.UndoPicture(picture);
    EXPECT_EQ(picture, before);
}

TEST(PictureOps, ColumnPercentIsTheRoundedQuotient)
{
    for (int w : {1, 2, 3, 7, 8, 40, 200, 333, 4000, 4099, 65536, 99991})
        for (int x = 0; x < w; x += 1 + w / 5000)
            ASSERT_EQ(ColumnPercent(x, w), TPictures::Course::Percent(x, 100, w)) << x << "/" << w;
}

TEST(PictureOps, NegativeAndMirrorsUndoThemselves)
{
    std::mt19937 rng(1);
    TPictures pictures;
    const QImage original = RandomPicture(rng, 700, 5, 0xFFFFFF); // wider than one strip
    QImage p = original;
    pictures.Negative(p);
    EXPECT_EQ(At(p, 3, 2), 0xFFFFFF - At(original, 3, 2));
    EXPECT_EQ(p.format(), QImage::Format_RGB32);
    pictures.Negative(p);
    EXPECT_EQ(p, original);

    pictures.MirrorHorizontal(p);
    EXPECT_EQ(At(p, 0, 1), At(original, 699, 1));
    EXPECT_EQ(At(p, 699, 4), At(original, 0, 4));
    EXPECT_EQ(At(p, 600, 0), At(original, 99, 0));
    pictures.MirrorHorizontal(p);
    EXPECT_EQ(p, original);

    pictures.MirrorVertical(p);
    EXPECT_EQ(At(p, 5, 0), At(original, 5, 4));
    EXPECT_EQ(At(p, 650, 1), At(original, 650, 3));
    pictures.MirrorVertical(p);
    EXPECT_EQ(p, original);
}

TEST(PictureOps, BlackWhiteComparesWholeValues)
{
    TPictures pictures;
    // Red, blue, yellow ($00FFFF, bright but small as a whole value), the threshold and one above.
    const std::vector<TColor> colors{0x0000FF, 0xFF0000, 0x00FFFF, 0x4CCCCC, 0x4CCCCD, 0x000000, 0xFFFFFF};
    struct Case {
        int percent;
        std::vector<TColor> expected;
    } cases[] = {
        {30, {clBlack, clWhite, clBlack, clBlack, clWhite, clBlack, clWhite}},
        {0, {clWhite, clWhite, clWhite, clWhite, clWhite, clBlack, clWhite}},
        {100, {clBlack, clBlack, clBlack, clBlack, clBlack, clBlack, clBlack}},
        {250, {clBlack, clBlack, clBlack, clBlack, clBlack, clBlack, clBlack}},  // as 100
        {-5, {clWhite, clWhite, clWhite, clWhite, clWhite, clBlack, clWhite}},   // as 0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.percent);
        QImage p = Picture(7, 1, colors);
        pictures.BlackWhite(c.percent, p);
        EXPECT_EQ(Colors(p), c.expected);
    }
}

TEST(PictureOps, PointOperationsOnPicturesLargeEnoughForBandsOfRows)
{
    // Large enough to be split into bands of rows on several cores; each pixel
    // must come out as the operation says, in every band.
    std::mt19937 rng(14);
    const int w = 1031, h = 1207;
    const std::vector<TColor> colors = Contents(rng, w, h, Content::AnyColour);
    struct Case {
        const char* name;
        std::function<void(TPictures&, QImage&)> run;
        std::function<TColor(int x, int y)> expected;
    } cases[] = {
        {"negative", [](TPictures& p, QImage& i) { p.Negative(i); },
         [&](int x, int y) { return 0xFFFFFF - colors[size_t(x + w * y)]; }},
        {"black and white", [](TPictures& p, QImage& i) { p.BlackWhite(30, i); },
         [&](int x, int y) { return colors[size_t(x + w * y)] > 0x4CCCCCu ? clWhite : clBlack; }},
        {"mirror", [](TPictures& p, QImage& i) { p.MirrorHorizontal(i); },
         [&](int x, int y) { return colors[size_t(w - 1 - x + w * y)]; }},
        {"split", [](TPictures& p, QImage& i) { p.SplitByShades(0, 0x808080, clWhite, i); },
         [&](int x, int y) { return colors[size_t(x + w * y)] < 0x808080u ? clWhite : colors[size_t(x + w * y)]; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingProgress progress;
        TPictures pictures(&progress);
        QImage p = Picture(w, h, colors);
        c.run(pictures, p);
        size_t wrong = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                wrong += At(p, x, y) != c.expected(x, y);
        EXPECT_EQ(wrong, 0u);
        EXPECT_EQ(progress.positions.size(), 101u);
    }
}

TEST(PictureOps, LargeResultsLieInMemoryOfTheirOwn)
{
    // From 8 MB on, a new picture lies in a mapping of its own, from a huge-page
    // boundary; it behaves as any picture: writable, shared until written, and
    // a copy written to leaves it as it was.
    const int w = 2100, h = 1000;
    QImage large = NewPicture(w, h);
    ASSERT_FALSE(large.isNull());
    EXPECT_EQ(large.format(), QImage::Format_RGB32);
    EXPECT_EQ(large.size(), QSize(w, h));
    EXPECT_EQ(large.bytesPerLine(), 4 * w);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(large.constBits()) % (2u << 20), 0u);
    large.fill(0xFF102030u);
    QImage copy = large;
    copy.setPixel(7, 9, 0xFFFFFFFFu);
    EXPECT_EQ(large.pixel(7, 9), 0xFF102030u);
    EXPECT_EQ(copy.pixel(7, 9), 0xFFFFFFFFu);
    EXPECT_EQ(copy.pixel(w - 1, h - 1), 0xFF102030u);
    const QImage small = NewPicture(100, 100);
    EXPECT_EQ(small.size(), QSize(100, 100));
    EXPECT_EQ(small.format(), QImage::Format_RGB32);
    // Once no copy holds it, its memory serves the next picture of its size.
    const uchar* memory = large.constBits();
    ASSERT_NE(copy.constBits(), memory);
    large = QImage();
    EXPECT_EQ(NewPicture(w, h).constBits(), memory);

    // The operations that build their result so give it pixel for pixel.
    std::mt19937 rng(15);
    const std::vector<TColor> colors = Contents(rng, w, h, Content::AnyColour);
    TPictures pictures;
    QImage negative = Picture(w, h, colors), grey = negative, median = negative;
    pictures.Negative(negative);
    pictures.GrayScale(grey);
    pictures.MedianFilter(3, 3, median);
    const auto medians = QuickReferenceMedian(colors, w, h, 3, 3);
    size_t wrong = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const TColor c = colors[size_t(x + w * y)];
            wrong += At(negative, x, y) != 0xFFFFFF - c;
            wrong += At(grey, x, y) != ColorToGray(c);
            wrong += At(median, x, y) != medians[size_t(x + w * y)];
        }
    EXPECT_EQ(wrong, 0u);
}

TEST(PictureOps, ColorToGrayWorkedValues)
{
    EXPECT_EQ(ColorToGray(clRed), 76u * 0x010101u); // 76.5 rounds to even
    EXPECT_EQ(ColorToGray(clLime), 150u * 0x010101u);
    EXPECT_EQ(ColorToGray(clBlue), 28u * 0x010101u);
    EXPECT_EQ(ColorToGray(clWhite), 0xFFFFFFu);
    EXPECT_EQ(ColorToGray(0x808080), 0x808080u);
    EXPECT_EQ(ColorToGray(clBlack), 0u);
}

TEST(PictureOps, PictureToGrayMatchesColorToGrayOnEveryColour)
{
    // Every one of the 2^24 colours (among them all whose grey ends in a half), on
    // rows of an odd width so that each row starts at another alignment.
    constexpr int w = 4099, h = 4094;
    std::vector<TColor> all(size_t(w) * h);
    for (size_t i = 0; i < all.size(); ++i)
        all[i] = TColor(i & 0xFFFFFF);
    QImage picture = Picture(w, h, all);
    RecordingProgress progress;
    PictureToGray(picture, &progress);
    size_t wrong = 0;
    for (int y = 0; y < h; ++y) {
        const auto* line = reinterpret_cast<const uint32_t*>(picture.constScanLine(y));
        for (int x = 0; x < w; ++x)
            wrong += PixelToColor(line[x]) != ColorToGray(all[size_t(x) + size_t(w) * y]);
    }
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(progress.positions.front(), 0);
    EXPECT_EQ(progress.positions.back(), 100); // Round(4098 * 100 / 4099)
    EXPECT_EQ(progress.positions.size(), 101u);
}

TEST(PictureOps, GrayScaleRunsTheCourse)
{
    RecordingProgress progress;
    TPictures pictures(&progress);
    QImage p = Picture(2, 1, {clRed, clLime});
    pictures.GrayScale(p);
    EXPECT_EQ(Colors(p), (std::vector<TColor>{76u * 0x010101u, 150u * 0x010101u}));
    EXPECT_EQ(progress.text, QStringLiteral("Преобразование в оттенки серого"));
    EXPECT_EQ(progress.hidden, 1);
    EXPECT_TRUE(pictures.CanUndo());
}

TEST(PictureOps, SplitByShadesModes)
{
    TPictures pictures;
    const std::vector<TColor> colors{0x000000, 0x7FFFFE, 0x7FFFFF, 0x800000, 0x00FFFF, 0xFFFFFF};
    struct Case {
        int mode;
        TColor c1, c2;
        std::vector<TColor> expected;
    } cases[] = {
        // Mid = $7FFFFF: everything from it up turns white, whatever its distance from colour 2.
        {2, clBlack, clWhite, {0x000000, 0x7FFFFE, clWhite, clWhite, 0x00FFFF, clWhite}},
        {0, 0x7FFFFF, clWhite, {clWhite, clWhite, 0x7FFFFF, 0x800000, clWhite, 0xFFFFFF}},
        {1, 0x7FFFFF, clBlack, {0x000000, 0x7FFFFE, clWhite, clWhite, 0x00FFFF, clWhite}},
        {3, 0x7FFFFF, clBlack, colors},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        QImage p = Picture(6, 1, colors);
        pictures.SplitByShades(c.mode, c.c1, c.c2, p);
        EXPECT_EQ(Colors(p), c.expected);
    }
}

TEST(PictureOps, MedianWorksInPlaceDownEachColumn)
{
    TPictures pictures;
    // A 1 x 3 window down one column: each median is written before the next window
    // reads it, so 5 1 9 2 8 becomes 5 5 5 5 8 (a separate output would give 5 5 2 8 8).
    QImage column = Picture(1, 5, {5, 1, 9, 2, 8});
    pictures.MedianFilter(1, 3, column);
    EXPECT_EQ(Colors(column), (std::vector<TColor>{5, 5, 5, 5, 8}));

    // A 2 x 2 window takes the third-smallest of four values.
    QImage square = Picture(2, 2, {40, 10, 30, 20});
    pictures.MedianFilter(2, 2, square);
    EXPECT_EQ(Colors(square), (std::vector<TColor>{40, 10, 30, 30}));

    // Whole values: among $0000FF, $000100, $FF0000 the middle is $000100 (per channel it would be 0).
    QImage row = Picture(3, 1, {0x0000FF, 0xFF0000, 0x000100});
    pictures.MedianFilter(3, 1, row);
    EXPECT_EQ(Colors(row), (std::vector<TColor>{0x0000FF, 0x000100, 0x000100}));
}

TEST(PictureOps, MedianMatchesTheExchangeSortFilter)
{
    std::mt19937 rng(5);
    TPictures pictures;
    struct Case {
        int w, h, sx, sy;
        TColor mask;
    } cases[] = {
        {23, 17, 3, 3, 0xFFFFFF}, {23, 17, 3, 3, 0x030303}, {3, 9, 3, 3, 0x010101}, {50, 3, 3, 3, 0xFFFFFF}, {40, 31, 9, 9, 0xFFFFFF}, {40, 31, 9, 9, 0x0F0F0F},
        {19, 25, 4, 7, 0x00C0FF}, {12, 30, 10, 10, 0xFFFFFF}, {30, 12, 1, 6, 0x0000FF}, {30, 12, 5, 1, 0x111111},
        {10, 40, 10, 2, 0xFFFFFF}, // exactly as wide as the window
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " window " << c.sx << "x" << c.sy);
        QImage p = RandomPicture(rng, c.w, c.h, c.mask);
        const auto expected = ReferenceMedian(Colors(p), c.w, c.h, c.sx, c.sy);
        pictures.MedianFilter(c.sx, c.sy, p);
        EXPECT_EQ(Colors(p), expected);
    }
}

TEST(PictureOps, MedianMatchesTheExchangeSortForEveryWindow)
{
    std::mt19937 rng(11);
    TPictures pictures;
    const int w = 26, h = 23;
    for (Content content : {Content::AnyColour, Content::RedOnly, Content::FewGreys})
        for (int sx = 1; sx <= 10; ++sx)
            for (int sy = 1; sy <= 10; ++sy) {
                SCOPED_TRACE(testing::Message() << "content " << int(content) << " window " << sx << "x" << sy);
                const std::vector<TColor> colors = Contents(rng, w, h, content);
                QImage p = Picture(w, h, colors);
                pictures.MedianFilter(sx, sy, p);
                ASSERT_EQ(Colors(p), ReferenceMedian(colors, w, h, sx, sy));
            }
}

TEST(PictureOps, MedianKernelsGiveOneResultOnAnyNumberOfThreads)
{
    std::mt19937 rng(12);
    // 3 x 3: strips of 64 window columns turned into columns 16 x 16 values at a
    // time, each strip with a state of its own while at work (there are as many
    // states as threads and three more): pictures of up to three strips, one of
    // eight, where later strips take over the states of earlier ones, the
    // smallest pictures, strips and row blocks cut short, and pictures taller
    // than a state's columns hold, which let go of their first rows.
    for (auto [w, h, content] :
         {std::tuple{137, 71, Content::AnyColour}, std::tuple{137, 71, Content::FewGreys},
          std::tuple{137, 71, Content::Photo}, std::tuple{64 * 7 + 21, 45, Content::AnyColour},
          std::tuple{3, 3, Content::AnyColour}, std::tuple{3, 37, Content::AnyColour}, std::tuple{37, 3, Content::Photo},
          std::tuple{4, 4, Content::FewGreys}, std::tuple{18, 17, Content::AnyColour},
          std::tuple{66, 16 * 9 + 1, Content::RedOnly}, std::tuple{67, 2100, Content::Photo},
          std::tuple{150, 1800, Content::AnyColour}}) {
        const std::vector<TColor> colors = Contents(rng, w, h, content);
        const QImage source = Picture(w, h, colors);
        const auto expected = QuickReferenceMedian(colors, w, h, 3, 3);
        // Vectors of 16, 8 and 4 lanes (as far as the processor has them).
        for (int lanes : {16, 8, 4})
            for (int threads : {1, 2, 3, 8}) {
                SCOPED_TRACE(testing::Message() << "3x3 " << w << "x" << h << " content " << int(content) << " lanes "
                                                << lanes << " threads " << threads);
                QImage result(w, h, QImage::Format_RGB32);
                std::vector<int> reports;
                median::Filter3x3(source, result, threads, [&](int done) { reports.push_back(done); }, lanes);
                EXPECT_EQ(Colors(result), expected);
                ASSERT_FALSE(reports.empty());
                EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
                EXPECT_EQ(reports.back(), w - 2);
            }
    }
    // Any window in place, with strips and tiles small enough that every strip
    // waits for the one before it and the columns of a strip stagger across tiles.
    struct Case {
        int sx, sy;
    } windows[] = {{2, 2}, {3, 3}, {1, 5}, {5, 1}, {4, 7}, {7, 4}, {9, 9}, {10, 10}, {100, 1}, {1, 100}};
    const int wide = 131, tall = 113;
    for (Content content : {Content::AnyColour, Content::RedOnly, Content::FewGreys, Content::Photo}) {
        const std::vector<TColor> colors = Contents(rng, wide, tall, content);
        for (const auto& c : windows) {
            const auto expected = QuickReferenceMedian(colors, wide, tall, c.sx, c.sy);
            struct Order {
                int threads, strip, tile;
            } orders[] = {{1, 16, 128}, {2, 1, 1}, {3, 2, 3}, {8, 5, 17}, {8, 16, 128}};
            for (const auto& o : orders) {
                SCOPED_TRACE(testing::Message() << c.sx << "x" << c.sy << " content " << int(content) << " threads "
                                                << o.threads << " strip " << o.strip << " tile " << o.tile);
                std::vector<uint32_t> values = colors;
                std::vector<int> reports;
                median::FilterInPlace(values.data(), wide, tall, wide, c.sx, c.sy, o.threads,
                                      [&](int done) { reports.push_back(done); }, o.strip, o.tile);
                EXPECT_EQ(values, expected);
                ASSERT_FALSE(reports.empty());
                EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
                EXPECT_EQ(reports.back(), wide - c.sx + 1);
            }
        }
    }
}

TEST(PictureOps, MedianOnManyCoresMovesTheBarThroughEveryColumnInOrder)
{
    // Large enough to be spread over the cores; the bar takes every position once.
    std::mt19937 rng(13);
    const int w = 620, h = 240;
    const std::vector<TColor> colors = Contents(rng, w, h, Content::Photo);
    std::vector<int> everyPercent(101);
    for (int i = 0; i <= 100; ++i)
        everyPercent[size_t(i)] = i;
    for (auto [sx, sy] : {std::pair{3, 3}, std::pair{10, 10}, std::pair{2, 5}}) {
        SCOPED_TRACE(testing::Message() << sx << "x" << sy);
        RecordingProgress progress;
        TPictures pictures(&progress);
        QImage p = Picture(w, h, colors);
        pictures.MedianFilter(sx, sy, p);
        EXPECT_EQ(Colors(p), QuickReferenceMedian(colors, w, h, sx, sy));
        EXPECT_EQ(progress.positions, everyPercent);
        EXPECT_EQ(progress.hidden, 1);
        EXPECT_EQ(p.format(), QImage::Format_RGB32);
    }
    // What the picture says of itself stays with it.
    QImage marked = Picture(w, h, colors);
    marked.setDotsPerMeterX(3937);
    marked.setDotsPerMeterY(7874);
    marked.setText("Description", "micrograph");
    TPictures().MedianFilter(3, 3, marked);
    EXPECT_EQ(marked.dotsPerMeterX(), 3937);
    EXPECT_EQ(marked.dotsPerMeterY(), 7874);
    EXPECT_EQ(marked.text("Description"), "micrograph");
}

TEST(PictureOps, MedianWindowLimits)
{
    std::mt19937 rng(9);
    TPictures pictures;
    const QImage original = RandomPicture(rng, 25, 20, 0xFFFFFF);

    QImage one = original;
    pictures.MedianFilter(1, 1, one);
    EXPECT_EQ(one, original);

    // Above 100 window pixels both sides become 10, also for products beyond 32 bits.
    const auto ten = ReferenceMedian(Colors(original), 25, 20, 10, 10);
    for (auto [sx, sy] : {std::pair{11, 10}, std::pair{100000, 100000}}) {
        QImage p = original;
        pictures.MedianFilter(sx, sy, p);
        EXPECT_EQ(Colors(p), ten);
    }
    // Sizes below 1 are raised to 1.
    QImage raised = original;
    pictures.MedianFilter(0, -4, raised);
    EXPECT_EQ(raised, original);

    // Narrower or lower than the window: unchanged; exactly as wide: the bar ends at 100.
    RecordingProgress progress;
    TPictures watched(&progress);
    QImage narrow = original;
    watched.MedianFilter(3, 30, narrow);
    EXPECT_EQ(narrow, original);
    EXPECT_EQ(progress.positions.back(), 100);
    QImage exact = Picture(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    progress.positions.clear();
    watched.MedianFilter(3, 3, exact);
    EXPECT_EQ(At(exact, 1, 1), 5u);
    EXPECT_EQ(progress.positions, std::vector<int>{100});
    EXPECT_EQ(progress.hidden, 2);
}
