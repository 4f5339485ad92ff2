#include "core/FpErrors.h"
#include "image/Pictures.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <utility>
#include <vector>

using namespace druvik;

namespace {

using Pixels = std::set<std::pair<int, int>>;

QImage Picture(int w, int h, const Pixels& black, TColor background = clWhite)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(ColorToPixel(background));
    for (auto [x, y] : black)
        image.setPixel(x, y, ColorToPixel(clBlack));
    return image;
}

Pixels Block(int x0, int y0, int w, int h)
{
    Pixels p;
    for (int x = x0; x < x0 + w; ++x)
        for (int y = y0; y < y0 + h; ++y)
            p.insert({x, y});
    return p;
}

TColor At(const QImage& image, int x, int y) { return PixelToColor(image.pixel(x, y)); }

Pixels WithColor(const QImage& image, TColor color)
{
    Pixels p;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (At(image, x, y) == color)
                p.insert({x, y});
    return p;
}

class RecordingProgress : public ProgressReport {
public:
    std::vector<int> positions;
    bool visible = false;
    int hides = 0;
    void SetText(const QString&) override {}
    void Show() override { visible = true; }
    void ProcessMessages() override {}
    void SetPosition(int position) override { positions.push_back(position); }
    void Hide() override
    {
        visible = false;
        ++hides;
    }
};

// The analysis written out literally, column by column, one pixel at a time,
// with an unbounded path: the reference the fast analysis must match exactly.
struct Reference {
    QImage image;
    int W, H;

    TColor Get(int x, int y) const
    {
        return x >= 0 && y >= 0 && x < W && y < H ? At(image, x, y) : clWhite;
    }
    void Put(int x, int y, TColor c)
    {
        if (x >= 0 && y >= 0 && x < W && y < H)
            image.setPixel(x, y, ColorToPixel(c));
    }

    long double Trace(int x0, int y0, int mode, long double k, long double& ratio)
    {
        static const int dx[5] = {0, 0, 1, 0, -1}, dy[5] = {0, -1, 0, 1, 0};
        std::vector<int> X{0}, Y{0};
        int x = x0, y = y0, d = 1;
        do {
            x += dx[d];
            y += dy[d];
            const TColor c = Get(x, y);
            if (c == clBlack)
                d = d == 1 ? 4 : d - 1;
            else if (c == clWhite)
                d = d == 4 ? 1 : d + 1;
            X.push_back(x);
            Y.push_back(y);
        } while (x != x0 || y != y0);
        const int n = int(X.size()) - 1;
        int minX = X[1], maxX = X[1], minY = Y[1], maxY = Y[1];
        for (int i = 1; i <= n; ++i) {
            minX = std::min(minX, X[i]);
            maxX = std::max(maxX, X[i]);
            minY = std::min(minY, Y[i]);
            maxY = std::max(maxY, Y[i]);
        }
        ratio = Real48((long double)(maxX - minX) / (maxY - minY));
        long long area = 0;
        for (int row = minY; row <= maxY; ++row) {
            int a = INT_MAX, b = INT_MIN;
            for (int i = 1; i <= n; ++i)
                if (Y[i] == row) {
                    a = std::min(a, X[i]);
                    b = std::max(b, X[i]);
                }
            for (int c = a; c < b; ++c)
                Put(c, row, clWhite);
            area += b - a;
        }
        const int s = n > 60 ? 5 : 3, m = n / s;
        long long perimeter = 0;
        auto side = [&](int i, int j) {
            return std::nearbyint(std::hypot(double(X[j] - X[i]), double(Y[j] - Y[i])));
        };
        for (int j = 2; j <= m; ++j)
            perimeter += (long long)side((j - 1) * s, j * s);
        if (m >= 1)
            perimeter += (long long)side(m * s, s); // closed to the first sample
        for (int i = 1; i <= n; ++i)
            Put(X[i], Y[i], clRed);
        switch (mode) {
        case 1: return Real48(k * area * k);
        case 2: return Real48(k * perimeter);
        default: return Real48(k * (maxX - minX));
        }
    }

    void Analyze(TSizeSample& sample, int mode, long double k, long double& meanRatio)
    {
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (x < 3 || y < 3 || x == W - 1 || y == H - 1)
                    Put(x, y, clWhite);
        int count = 0;
        Real48 sum = 0;
        for (int x = 3; x <= W - 3 && count < 1000; ++x)
            for (int y = 3; y <= H - 3 && count < 1000; ++y)
                if (Get(x, y - 1) == clBlack && Get(x, y) == clWhite) {
                    long double ratio;
                    sample.Values[++count] = Real48(Trace(x, y, mode, k, ratio));
                    sample.Counts[count] = 1;
                    sum = Real48(sum + ratio);
                }
        sample.Count = count;
        meanRatio = count ? Real48(sum / count) : Real48(1.0);
    }
};

struct Analysis {
    TSizeSample sample;
    Real48 meanRatio;
    bool particlesLeft = false;
};

Analysis Analyze(QImage& picture, int mode = 0, Real48 k = 1)
{
    TPictures pictures;
    Analysis a;
    a.particlesLeft = pictures.AnalyzeBinary(a.sample, mode, k, a.meanRatio, picture);
    return a;
}

} // namespace

// The worked particles: every size kind, the ratio, and what the picture shows after.
TEST(Tracing, WorkedParticles)
{
    struct Case {
        const char* name;
        Pixels black;
        int linear;
        int area;
        double ratio;
        int perimeter; // the sides between samples plus the side back to the first sample
    };
    const Case cases[] = {
        {"single pixel", {{5, 5}}, 2, 4, 1.0, 2 + 2},
        {"3 x 3 square", Block(5, 5, 3, 3), 4, 18, 1.0, 10 + 2},
        {"10 x 4 rectangle", Block(6, 6, 10, 4), 11, 62, 2.2, 24 + 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int expected[3] = {c.linear, c.area, c.perimeter};
        for (int mode = 0; mode < 3; ++mode) {
            QImage picture = Picture(30, 20, c.black);
            const Analysis a = Analyze(picture, mode, 1);
            ASSERT_EQ(a.sample.Count, 1);
            EXPECT_EQ(double(a.sample.Values[1]), expected[mode]) << "mode " << mode;
            EXPECT_EQ(a.sample.Counts[1], 1);
            EXPECT_EQ(double(a.meanRatio), double(Real48(c.ratio)));
            EXPECT_TRUE(WithColor(picture, clBlack).empty());
        }
    }
}

TEST(Tracing, SinglePixelPathIsRingedInRed)
{
    QImage picture = Picture(12, 12, {{5, 5}});
    TPictures pictures;
    Real48 ratio;
    const Real48 size = pictures.TraceParticle(picture, 5, 6, 0, 1, ratio);
    EXPECT_EQ(double(size), 2);
    EXPECT_EQ(double(ratio), 1);
    const Pixels path{{5, 5}, {4, 5}, {4, 4}, {5, 4}, {6, 5}, {6, 6}, {5, 6}};
    EXPECT_EQ(WithColor(picture, clRed), path);
    EXPECT_EQ(WithColor(picture, clWhite).size(), size_t(144 - 7));
}

TEST(Tracing, SquareKeepsAWhiteCentreInsideItsRing)
{
    QImage picture = Picture(20, 20, Block(5, 5, 3, 3));
    Analyze(picture);
    EXPECT_EQ(At(picture, 6, 6), clWhite);
    for (auto [x, y] : Block(5, 5, 3, 3))
        if (x != 6 || y != 6) {
            EXPECT_EQ(At(picture, x, y), clRed) << x << "," << y;
        }
}

TEST(Tracing, SizeKindsAndCalibration)
{
    // K multiplies lengths once and areas twice; an unknown size kind measures the linear size.
    const std::pair<int, double> cases[] = {{0, 2 * 2.5}, {1, 4 * 2.5 * 2.5}, {2, 4 * 2.5}, {-1, 2 * 2.5}, {7, 2 * 2.5}};
    for (auto [mode, expected] : cases) {
        QImage picture = Picture(12, 12, {{5, 5}});
        TPictures pictures;
        Real48 ratio;
        EXPECT_EQ(double(pictures.TraceParticle(picture, 5, 6, mode, 2.5, ratio)), expected) << "mode " << mode;
    }
}

TEST(Tracing, UShapeErasesWhatLiesBetweenItsArms)
{
    Pixels u;
    for (auto p : Block(5, 5, 10, 10))
        if (p.first <= 6 || p.first >= 13 || p.second >= 13)
            u.insert(p);
    Pixels both = u;
    for (auto p : Block(9, 7, 2, 2))
        both.insert(p);
    QImage picture = Picture(25, 25, both);
    const Analysis a = Analyze(picture, 1, 1);
    ASSERT_EQ(a.sample.Count, 1); // the particle between the arms went with the U
    EXPECT_EQ(double(a.sample.Values[1]), 128); // row spans, the bay included
    // The bay counts as area: the U measures as the solid block of its outline,
    // and more than the pixels it is made of.
    QImage solid = Picture(25, 25, Block(5, 5, 10, 10));
    const Analysis block = Analyze(solid, 1, 1);
    ASSERT_EQ(block.sample.Count, 1);
    EXPECT_EQ(double(a.sample.Values[1]), double(block.sample.Values[1]));
    QImage bare = Picture(25, 25, u);
    const Analysis alone = Analyze(bare, 1, 1);
    ASSERT_EQ(alone.sample.Count, 1);
    EXPECT_EQ(double(alone.sample.Values[1]), double(a.sample.Values[1]));
    EXPECT_GT(double(alone.sample.Values[1]), double(u.size()));
    EXPECT_EQ(At(picture, 9, 7), clWhite);
    EXPECT_TRUE(WithColor(picture, clBlack).empty());
}

TEST(Tracing, OtherColoursArePassedStraightAndOutsideReadsWhite)
{
    // On a grey picture the walk goes straight up out of the picture, turns back
    // on the white outside, and comes down the next column to its start.
    QImage picture = Picture(5, 5, {}, 0x808080);
    TPictures pictures;
    Real48 ratio;
    EXPECT_EQ(double(pictures.TraceParticle(picture, 2, 2, 1, 1, ratio)), 7); // rows -1..5, one pixel each
    EXPECT_EQ(double(ratio), double(Real48(1.0L / 6)));
    Pixels ring;
    for (int y = 0; y < 5; ++y)
        ring.insert({2, y}), ring.insert({3, y});
    EXPECT_EQ(WithColor(picture, clRed), ring);
    EXPECT_EQ(WithColor(picture, 0x808080).size(), size_t(25 - 10));

    // Red and grey pixels start nothing, and black pixels above them start nothing either.
    QImage other = Picture(20, 20, {{5, 5}, {9, 9}});
    other.setPixel(5, 6, ColorToPixel(clRed));
    other.setPixel(9, 10, ColorToPixel(0x808080));
    other.setPixel(12, 12, ColorToPixel(clRed));
    EXPECT_EQ(Analyze(other).sample.Count, 0);
    EXPECT_EQ(WithColor(other, clBlack), (Pixels{{5, 5}, {9, 9}}));
}

TEST(Tracing, NoParticlesGivesMeanRatioOneAndTheFrame)
{
    RecordingProgress progress;
    TPictures pictures(&progress);
    QImage picture = Picture(10, 8, {}, clLime);
    TSizeSample sample;
    sample.Values[1] = 99;
    Real48 meanRatio = 5;
    pictures.StorePicture(picture);
    pictures.AnalyzeBinary(sample, 0, 1, meanRatio, picture);
    EXPECT_EQ(sample.Count, 0);
    EXPECT_EQ(double(sample.Values[1]), 99); // no other entry is written
    EXPECT_EQ(double(meanRatio), 1.0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x) {
            const bool frame = x < 3 || y < 3 || x == 9 || y == 7;
            EXPECT_EQ(At(picture, x, y), frame ? clWhite : clLime) << x << "," << y;
        }
    // Store and picture are equal, undo is given up, and undo changes nothing.
    EXPECT_FALSE(pictures.CanUndo());
    EXPECT_EQ(pictures.Store(), picture);
    QImage copy = picture;
    pictures.UndoPicture(picture);
    EXPECT_EQ(picture, copy);
    // The bar at the start of each scanned column, 3 to W - 3; hidden at the end.
    EXPECT_EQ(progress.positions, (std::vector<int>{30, 40, 50, 60, 70}));
    EXPECT_FALSE(progress.visible);
}

TEST(Tracing, AnalysisDrawsIntoAStoreNobodyElseHolds)
{
    TPictures pictures;
    QImage earlier = Picture(30, 20, Block(2, 2, 9, 9));
    pictures.StorePicture(earlier);
    earlier.fill(ColorToPixel(clLime)); // the window's picture moves on; the store is its own
    const uchar* storeBits = pictures.Store().constBits();

    QImage picture = Picture(30, 20, {{5, 5}});
    picture.setDotsPerMeterX(4321);
    const QImage before = picture;
    TSizeSample sample;
    Real48 meanRatio;
    pictures.AnalyzeBinary(sample, 1, 1, meanRatio, picture);
    ASSERT_EQ(sample.Count, 1);
    EXPECT_EQ(double(sample.Values[1]), 4);
    EXPECT_EQ(picture.constBits(), storeBits);
    EXPECT_EQ(picture.dotsPerMeterX(), 4321);
    EXPECT_EQ(pictures.Store(), picture);
    EXPECT_EQ(At(earlier, 5, 5), clLime);
    EXPECT_EQ(At(before, 5, 5), clBlack); // other holders of the picture keep it

    // A picture of another size gets a store of its own.
    QImage wide = Picture(40, 20, {{5, 5}});
    pictures.AnalyzeBinary(sample, 0, 1, meanRatio, wide);
    EXPECT_EQ(sample.Count, 1);
    EXPECT_EQ(pictures.Store().size(), QSize(40, 20));
    EXPECT_EQ(pictures.Store(), wide);
}

TEST(Tracing, LongWalksAreNotCutShort)
{
    // A bar whose walk takes more than 10000 steps.
    for (int mode = 0; mode < 3; ++mode) {
        QImage picture = Picture(6012, 14, Block(5, 5, 6000, 4));
        Reference ref{picture, picture.width(), picture.height()};
        TSizeSample expected;
        long double expectedRatio = 0;
        ref.Analyze(expected, mode, 1, expectedRatio);
        const Analysis a = Analyze(picture, mode, 1);
        ASSERT_EQ(a.sample.Count, 1);
        EXPECT_EQ(double(a.sample.Values[1]), double(expected.Values[1])) << "mode " << mode;
        if (mode == 0) {
            EXPECT_EQ(double(a.sample.Values[1]), 6001);
        }
        EXPECT_TRUE(picture == ref.image);
        EXPECT_TRUE(WithColor(picture, clBlack).empty());
    }
}

TEST(Tracing, LargePicturesAnalyseTheSame)
{
    // Large enough for the store to get memory of its own mapping.
    Pixels black = Block(100, 100, 40, 30);
    for (auto p : Block(700, 800, 5, 90))
        black.insert(p);
    black.insert({1000, 500});
    QImage picture = Picture(1100, 1000, black);
    picture.setDotsPerMeterY(777);
    const QImage before = picture;
    Reference ref{picture, picture.width(), picture.height()};
    TSizeSample expected;
    long double expectedRatio = 0;
    ref.Analyze(expected, 1, 1, expectedRatio);

    TPictures pictures;
    TSizeSample sample;
    Real48 meanRatio;
    pictures.AnalyzeBinary(sample, 1, 1, meanRatio, picture);
    ASSERT_EQ(sample.Count, 3);
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(double(sample.Values[i]), double(expected.Values[i]));
    EXPECT_TRUE(picture == ref.image);
    EXPECT_EQ(picture.dotsPerMeterY(), 777);
    EXPECT_EQ(At(before, 1000, 500), clBlack);

    // Drawing on the picture afterwards leaves the store as it was.
    picture.setPixel(1000, 500, ColorToPixel(clBlue));
    EXPECT_EQ(At(pictures.Store(), 1000, 500), clRed);
    EXPECT_TRUE(pictures.Store() == ref.image);
    picture = QImage();
    pictures.StorePicture(picture);
}

TEST(Tracing, AtMostOneThousandParticles)
{
    Pixels dots;
    for (int x = 5; x < 5 + 3 * 37; x += 3)
        for (int y = 5; y < 5 + 3 * 30; y += 3)
            dots.insert({x, y}); // 37 x 30 = 1110 separate pixels
    QImage picture = Picture(130, 100, dots);
    const Analysis a = Analyze(picture);
    EXPECT_EQ(a.sample.Count, 1000);
    EXPECT_EQ(double(a.sample.Values[1000]), 2);
    // The scan goes column by column: the last 110 dots are left as they were.
    const Pixels left = WithColor(picture, clBlack);
    ASSERT_EQ(left.size(), 110u);
    EXPECT_EQ(left.begin()->first, 5 + 3 * 33); // the 34th column of dots, from its 11th dot
    EXPECT_EQ(left.begin()->second, 5 + 3 * 10);
    EXPECT_TRUE(a.particlesLeft);

    // Exactly 1000: the analysis stops at its limit, but no particle is left.
    dots.clear();
    for (int x = 5; x < 5 + 3 * 40; x += 3)
        for (int y = 5; y < 5 + 3 * 25; y += 3)
            dots.insert({x, y});
    QImage exact = Picture(130, 85, dots);
    const Analysis all = Analyze(exact);
    EXPECT_EQ(all.sample.Count, 1000);
    EXPECT_TRUE(WithColor(exact, clBlack).empty());
    EXPECT_FALSE(all.particlesLeft);
}

TEST(Tracing, FailureStillHidesTheProgressWindow)
{
    RecordingProgress progress;
    TPictures pictures(&progress);
    QImage picture = Picture(20, 20, {{5, 5}});
    const QImage before = picture;
    TSizeSample sample;
    Real48 meanRatio;
    // An area in micrometres beyond the six-byte range.
    EXPECT_THROW(pictures.AnalyzeBinary(sample, 1, 1e30, meanRatio, picture), OverflowError);
    EXPECT_FALSE(progress.visible);
    EXPECT_EQ(progress.hides, 1);
    EXPECT_EQ(picture, before);
}

// The fast scan against the literal one on pictures full of irregular particles,
// other colours, bays and particles inside particles, wider than one band.
TEST(Tracing, AnalysisMatchesTheLiteralColumnScan)
{
    std::mt19937 random(20261216);
    struct Size {
        int w, h;
    };
    const Size sizes[] = {{7, 7}, {40, 30}, {150, 90}, {1100, 50}, {60, 400}};
    for (const Size size : sizes) {
        for (int round = 0; round < 6; ++round) {
            QImage picture(size.w, size.h, QImage::Format_RGB32);
            picture.fill(ColorToPixel(clWhite));
            std::uniform_int_distribution<int> px(0, size.w - 1), py(0, size.h - 1), pr(1, 9), pick(0, 99);
            const int blobs = size.w * size.h / 150;
            for (int i = 0; i < blobs; ++i) {
                const int cx = px(random), cy = py(random), r = pr(random);
                const bool hollow = pick(random) < 30;
                for (int y = std::max(0, cy - r); y <= std::min(size.h - 1, cy + r); ++y)
                    for (int x = std::max(0, cx - r); x <= std::min(size.w - 1, cx + r); ++x) {
                        const int d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
                        if (d2 <= r * r && (!hollow || d2 >= (r - 1) * (r - 1)) && pick(random) < 85)
                            picture.setPixel(x, y, ColorToPixel(clBlack));
                    }
            }
            for (int i = 0; i < size.w * size.h / 40; ++i)
                picture.setPixel(px(random), py(random), ColorToPixel(pick(random) < 50 ? clRed : 0x123456));

            const int mode = round % 3;
            Reference ref{picture, size.w, size.h};
            TSizeSample expected;
            long double expectedRatio = 0;
            ref.Analyze(expected, mode, 0.5, expectedRatio);

            QImage fast = picture;
            const Analysis a = Analyze(fast, mode, 0.5);
            SCOPED_TRACE(testing::Message() << size.w << "x" << size.h << " round " << round);
            ASSERT_EQ(a.sample.Count, expected.Count);
            for (int i = 1; i <= expected.Count; ++i)
                ASSERT_EQ(double(a.sample.Values[i]), double(expected.Values[i])) << "entry " << i;
            EXPECT_EQ(double(a.meanRatio), double(Real48(expectedRatio)));
            EXPECT_TRUE(fast == ref.image);
        }
    }
}

TEST(ClearEdges, RemovesEveryParticleTouchingTheBand)
{
    // A block reaching column W - 3 from the left: its walk comes back to its
    // start after four steps, and the rest of the block must go too.
    Pixels black = Block(18, 10, 10, 6);   // columns 18..27 = W - 3
    for (auto p : Block(10, 30, 3, 8))     // rows 30..37 = H - 3
        black.insert(p);
    for (auto p : Block(1, 20, 5, 2))      // across column 3 and the frame
        black.insert(p);
    const Pixels inner = Block(12, 14, 3, 3);
    for (auto p : inner)
        black.insert(p);
    QImage picture = Picture(30, 40, black);
    const QImage before = picture;
    RecordingProgress progress;
    TPictures pictures(&progress);
    pictures.ClearEdges(picture);

    EXPECT_EQ(WithColor(picture, clBlack), inner);
    EXPECT_FALSE(WithColor(picture, clRed).empty()); // the rings stay
    EXPECT_EQ(At(picture, 27, 10), clRed);          // the early walk's ring
    EXPECT_EQ(At(picture, 20, 12), clWhite);        // and the rest whitened
    EXPECT_TRUE(pictures.CanUndo());
    EXPECT_EQ(pictures.Store(), before);
    EXPECT_FALSE(progress.visible);
    EXPECT_EQ(progress.hides, 1);
}

TEST(ClearEdges, ProgressRunsThroughColumnsThenRows)
{
    RecordingProgress progress;
    TPictures pictures(&progress);
    QImage picture = Picture(12, 8, {});
    pictures.ClearEdges(picture);
    // Round(x * 50 / 12) for x = 3..9, then Round(50 + y * 50 / 8) for y = 3..5, halves to even.
    EXPECT_EQ(progress.positions, (std::vector<int>{12, 17, 21, 25, 29, 33, 38, 69, 75, 81}));
}

TEST(ClearEdges, NarrowPicturesGetTheFrameOnly)
{
    // Less than 6 pixels wide and high: both passes are skipped; (3, 3) is no frame pixel.
    QImage picture = Picture(5, 5, Block(0, 0, 5, 5));
    TPictures pictures;
    pictures.ClearEdges(picture);
    EXPECT_EQ(WithColor(picture, clBlack), (Pixels{{3, 3}}));
    EXPECT_EQ(WithColor(picture, clWhite).size(), 24u);

    // Tiny pictures are all frame; nothing is read or written outside them.
    for (auto [w, h] : {std::pair{1, 1}, {2, 7}, {4, 3}, {9, 2}}) {
        QImage tiny = Picture(w, h, Block(0, 0, w, h));
        pictures.ClearEdges(tiny);
        EXPECT_EQ(WithColor(tiny, clWhite).size(), size_t(w * h)) << w << "x" << h;
    }

    // Only the column pass runs on a picture 6 or more wide but 5 high.
    QImage flat = Picture(12, 5, {{6, 3}});
    pictures.ClearEdges(flat);
    EXPECT_TRUE(WithColor(flat, clBlack).empty());
}

TEST(ClearEdges, RandomPicturesKeepNoBlackOnTheBand)
{
    std::mt19937 random(7);
    for (int round = 0; round < 20; ++round) {
        const int w = 8 + int(random() % 60), h = 8 + int(random() % 60);
        QImage picture(w, h, QImage::Format_RGB32);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                picture.setPixel(x, y, ColorToPixel(random() % 100 < 45 ? clBlack : (random() % 10 ? clWhite : clRed)));
        TPictures pictures;
        pictures.ClearEdges(picture);
        for (int x = 3; x <= w - 3; ++x) {
            EXPECT_NE(At(picture, x, 3), clBlack);
            EXPECT_NE(At(picture, x, h - 3), clBlack);
        }
        for (int y = 3; y <= h - 3; ++y) {
            EXPECT_NE(At(picture, 3, y), clBlack);
            EXPECT_NE(At(picture, w - 3, y), clBlack);
        }
    }
}

TEST(ClearEdges, LargePicturesKeepTheirStoreAndOtherHolders)
{
    Pixels black = Block(1090, 400, 8, 8); // across column W - 3
    const Pixels inner = Block(500, 500, 20, 20);
    for (auto p : inner)
        black.insert(p);
    QImage picture = Picture(1100, 1000, black);
    picture.setDotsPerMeterX(555);
    const QImage before = picture;
    TPictures pictures;
    pictures.ClearEdges(picture);
    EXPECT_EQ(WithColor(picture, clBlack), inner);
    EXPECT_EQ(picture.dotsPerMeterX(), 555);
    EXPECT_TRUE(pictures.Store() == before);
    EXPECT_EQ(At(before, 1093, 403), clBlack);
    pictures.UndoPicture(picture);
    EXPECT_TRUE(picture == before);
}
