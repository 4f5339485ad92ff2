/*
 * Checks the polygon measures against worked numbers and against a point-by-point count. Vertices
 * are stored 1-based in X and Y, with Count giving how many. Area counts the lattice points that
 * PointInPolygon accepts, and perimeter adds rounded side lengths. The mean colour sums accepted
 * pixels inside the picture but divides by the whole bounding-box area. Random polygons,
 * self-crossing ones included, must match the brute count, and a count outside 0..MaxPolygonPoints
 * is refused.
 */
#include "image/PolygonMeasures.h"

#include "core/FpErrors.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <random>
#include <utility>

using namespace druvik;

namespace {

// Count is raised before each store, so the first vertex lands at index 1 and index 0 stays
// unused; {{7, 3}} gives Count 1, X[1] 7, Y[1] 3.
TPolygonPoints Polygon(std::initializer_list<std::pair<int, int>> points)
{
    TPolygonPoints p;
    for (auto [x, y] : points) {
        ++p.Count;
        p.X[p.Count] = x;
        p.Y[p.Count] = y;
    }
    return p;
}

QImage White(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

// The measures as written: the crossing test at every point of the box.
int BruteArea(const TPolygonPoints& p)
{
    // The box is inclusive at both ends here, and &p.X[1] skips the unused slot 0.
    const int x0 = MinValueOf(p.Count, &p.X[1]), x1 = MaxValueOf(p.Count, &p.X[1]);
    const int y0 = MinValueOf(p.Count, &p.Y[1]), y1 = MaxValueOf(p.Count, &p.Y[1]);
    int area = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            area += PointInPolygon(p, QPoint(x, y));
    return area;
}

// Count is set outright and each coordinate is drawn on its own, so vertices can repeat, lie in a
// line or make sides that cross.
TPolygonPoints RandomPolygon(std::mt19937& rng, int count, int lo, int hi)
{
    std::uniform_int_distribution<int> coord(lo, hi);
    TPolygonPoints p;
    p.Count = count;
    for (int i = 1; i <= count; ++i) {
        p.X[i] = coord(rng);
        p.Y[i] = coord(rng);
    }
    return p;
}

} // namespace

TEST(PolygonMeasures, MinAndMaxValueOf)
{
    const int32_t a[] = {5, 2, 9, 1};
    EXPECT_EQ(MinValueOf(3, a), 2);
    EXPECT_EQ(MaxValueOf(3, a), 9);
    // A count of 0 or 1 still yields the first entry, so the first value seeds the search.
    EXPECT_EQ(MinValueOf(0, a), 5);
    EXPECT_EQ(MinValueOf(1, a), 5);
    EXPECT_EQ(MaxValueOf(0, a), 5);
    EXPECT_EQ(MinValueOf(4, a), 1);
}

TEST(PolygonMeasures, PointDistanceRoundsHalfToEven)
{
    EXPECT_EQ(PointDistance(0, 0, 3, 4), 5);
    EXPECT_EQ(PointDistance(0, 0, 5, 5), 7);    // 7.07
    EXPECT_EQ(PointDistance(0, 0, 10, 10), 14); // 14.14
    EXPECT_EQ(PointDistance(2, 2, 2, 2), 0);
    // Each squared difference is 40000 squared, and their sum of 3.2e9 lies past the int32 range;
    // the root, 56568.54, rounds to 56569.
    EXPECT_EQ(PointDistance(-20000, -20000, 20000, 20000), 56569); // beyond 32-bit squares
}

struct WorkedPolygon {
    const char* name;
    TPolygonPoints polygon;
    int perimeter;
    int area;
};

TEST(PolygonMeasures, WorkedPerimetersAndAreas)
{
    // Each side is rounded before adding: the 0-0-10 triangle gives 10 + 10 + 14 = 34, and two
    // vertices give 7 + 7 = 14, the way out and back.
    const WorkedPolygon cases[] = {
        {"rectangle", Polygon({{10, 10}, {20, 10}, {20, 15}, {10, 15}}), 30, 50},
        {"triangle 4-3-5", Polygon({{0, 0}, {4, 0}, {0, 3}}), 12, 9},
        {"triangle 10", Polygon({{0, 0}, {10, 0}, {0, 10}}), 34, 55},
        {"two vertices", Polygon({{0, 0}, {5, 5}}), 14, 0},
        {"one vertex", Polygon({{7, 3}}), 0, 0},
        {"no vertices", TPolygonPoints{}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PolygonPerimeter(c.polygon), c.perimeter);
        EXPECT_EQ(PolygonArea(c.polygon), c.area);
        EXPECT_EQ(BruteArea(c.polygon), c.area);
    }
}

TEST(PolygonMeasures, PointInPolygonIsHalfOpen)
{
    // A point counts when 10 <= x < 20 and 10 <= y < 15, so this rectangle's area is 10 * 5 = 50
    // points.
    const auto rect = Polygon({{10, 10}, {20, 10}, {20, 15}, {10, 15}});
    EXPECT_TRUE(PointInPolygon(rect, {10, 10}));
    EXPECT_TRUE(PointInPolygon(rect, {19, 14}));
    EXPECT_FALSE(PointInPolygon(rect, {20, 12}));
    EXPECT_FALSE(PointInPolygon(rect, {15, 15}));
    EXPECT_FALSE(PointInPolygon(rect, {9, 12}));

    const auto line = Polygon({{0, 0}, {5, 5}});
    for (int y = 0; y <= 5; ++y)
        for (int x = 0; x <= 5; ++x)
            EXPECT_FALSE(PointInPolygon(line, {x, y}));
    EXPECT_FALSE(PointInPolygon(TPolygonPoints{}, {0, 0}));
}

TEST(PolygonMeasures, MeanColorDividesByTheBoxArea)
{
    const QImage white = White(40, 30);
    double r = -1, g = -1, b = -1;
    // The triangle's 9 white points are divided by its 4 x 3 box: 9 * 255 / 12 = 191.25, below
    // pure white.
    PolygonMeanColor(white, Polygon({{0, 0}, {4, 0}, {0, 3}}), r, g, b);
    EXPECT_DOUBLE_EQ(r, 191.25);
    EXPECT_DOUBLE_EQ(g, 191.25);
    EXPECT_DOUBLE_EQ(b, 191.25);

    PolygonMeanColor(white, Polygon({{10, 10}, {20, 10}, {20, 15}, {10, 15}}), r, g, b);
    EXPECT_DOUBLE_EQ(r, 255);

    // Channels taken apart: pure red (Qt 0xFFFF0000) gives R only.
    QImage red(40, 30, QImage::Format_RGB32);
    red.fill(QColor(255, 0, 0));
    // (12, 11) lies inside the rectangle, so one of its 50 points shifts every channel.
    red.setPixel(12, 11, qRgb(0, 100, 200));
    PolygonMeanColor(red, Polygon({{10, 10}, {20, 10}, {20, 15}, {10, 15}}), r, g, b);
    EXPECT_DOUBLE_EQ(r, 255.0 * 49 / 50);
    EXPECT_DOUBLE_EQ(g, 100.0 / 50);
    EXPECT_DOUBLE_EQ(b, 200.0 / 50);
}

TEST(PolygonMeasures, MeanColorOfAFlatBoxFails)
{
    const QImage white = White(10, 10);
    // Each of these has a box of zero width or height, and the outputs are zeroed before the
    // error.
    const TPolygonPoints flat[] = {TPolygonPoints{}, Polygon({{3, 3}}), Polygon({{1, 4}, {8, 4}, {5, 4}}),
                                   Polygon({{2, 1}, {2, 9}})};
    for (const auto& p : flat) {
        double r = -1, g = -1, b = -1;
        EXPECT_THROW(PolygonMeanColor(white, p, r, g, b), InvalidOpError);
        EXPECT_EQ(r, 0);
        EXPECT_EQ(g, 0);
        EXPECT_EQ(b, 0);
    }
}

TEST(PolygonMeasures, MeanColorNeverReadsOutsideThePicture)
{
    // The polygon reaches far beyond a 10 x 10 white picture: only its 100 pixels add.
    const auto big = Polygon({{-50, -50}, {60, -50}, {60, 60}, {-50, 60}});
    // The box is 110 x 110 points, while only the picture's 100 pixels add to the sum.
    double r, g, b;
    PolygonMeanColor(White(10, 10), big, r, g, b);
    EXPECT_DOUBLE_EQ(r, 255.0 * 100 / (110.0 * 110.0));
}

TEST(PolygonMeasures, RowCrossingsMatchThePointTest)
{
    std::mt19937 rng(7);
    QImage picture(64, 48, QImage::Format_RGB32);
    std::uniform_int_distribution<uint32_t> pixel(0, 0xFFFFFF);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, 0xFF000000u | pixel(rng));

    for (int round = 0; round < 60; ++round) {
        // Rounds 0..49 use 3 to 14 vertices and the last ten fill the polygon to capacity;
        // coordinates -10..70 reach past the 64 x 48 picture, so the sum below skips invalid
        // pixels.
        const int count = round < 50 ? 3 + round % 12 : MaxPolygonPoints;
        const TPolygonPoints p = RandomPolygon(rng, count, -10, 70);
        SCOPED_TRACE(round);
        ASSERT_EQ(PolygonArea(p), BruteArea(p));

        double sums[3] = {0, 0, 0};
        const int x0 = MinValueOf(p.Count, &p.X[1]), x1 = MaxValueOf(p.Count, &p.X[1]);
        const int y0 = MinValueOf(p.Count, &p.Y[1]), y1 = MaxValueOf(p.Count, &p.Y[1]);
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                if (picture.valid(x, y) && PointInPolygon(p, {x, y})) {
                    const QRgb c = picture.pixel(x, y);
                    sums[0] += qRed(c);
                    sums[1] += qGreen(c);
                    sums[2] += qBlue(c);
                }
        // This is the same box-area divisor that PolygonMeanColor uses, not the count of points
        // inside.
        const double box = double(x1 - x0) * double(y1 - y0);
        double r, g, b;
        PolygonMeanColor(picture, p, r, g, b);
        EXPECT_DOUBLE_EQ(r, sums[0] / box);
        EXPECT_DOUBLE_EQ(g, sums[1] / box);
        EXPECT_DOUBLE_EQ(b, sums[2] / box);
    }
}

TEST(PolygonMeasures, CountBeyondCapacityIsRefused)
{
    TPolygonPoints p;
    // One past capacity and a negative count are both refused.
    p.Count = MaxPolygonPoints + 1;
    EXPECT_THROW(PolygonArea(p), PolygonCountError);
    EXPECT_THROW(PolygonPerimeter(p), PolygonCountError);
    p.Count = -1;
    EXPECT_THROW(PointInPolygon(p, {0, 0}), PolygonCountError);
}
