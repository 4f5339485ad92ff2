#include "core/CheckedMath.h"
#include "core/Colors.h"
#include "core/FpErrors.h"
#include "statistics/Chart.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace druvik;

namespace {

struct ChartInput {
    TSizeSample sample;
    RealArray y{}, d{};
};

// Two classes 0..50 and 50..100 (the lower bound 2 x 50 - 100 = 0).
std::unique_ptr<ChartInput> TwoClasses(double y1, double d1, double d2)
{
    auto in = std::make_unique<ChartInput>();
    in->sample.Count = 2;
    in->sample.Values[1] = 50;
    in->sample.Values[2] = 100;
    in->sample.Counts[1] = in->sample.Counts[2] = 1;
    in->y[1] = y1;
    in->y[2] = 0.9999;
    in->d[1] = d1;
    in->d[2] = d2;
    return in;
}

int g_calls = 0;
Real48 Half(Real48, Real48, Real48)
{
    ++g_calls;
    return 0.5;
}
Real48 Zero(Real48, Real48, Real48)
{
    ++g_calls;
    return 0;
}
Real48 AboveOne(Real48, Real48, Real48)
{
    return 1.6;
}

TColor At(const QImage& image, int x, int y)
{
    return PixelToColor(image.pixel(x, y));
}

int CountColor(const QImage& image, TColor color)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += At(image, x, y) == color;
    return n;
}

QImage Draw(const ChartInput& in, TDistribFunc pdf, TDistribFunc cdf, bool bars, bool curves)
{
    QImage image(ChartWidth, ChartHeight, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    DrawDistribution(image, in.sample, in.y, in.d, pdf, cdf, 1, 1, bars, curves);
    return image;
}

} // namespace

TEST(Chart, ClampBar)
{
    const struct {
        double in, out;
    } cases[] = {{131, 130}, {130, 130}, {129.99, 129.99}, {64.5, 64.5}, {0, 0}, {-0.01, 0}, {-500, 0}};
    for (const auto& c : cases) {
        Real48 h = c.in;
        ClampBar(h);
        EXPECT_EQ(h.value(), Real48(c.out).value()) << c.in;
    }
}

TEST(Chart, FramesTicksAndBackground)
{
    auto in = TwoClasses(0.4, 0.004, 0.016);
    g_calls = 0;
    const QImage image = Draw(*in, Zero, Half, false, false);
    EXPECT_EQ(g_calls, 499); // the differential scale is searched whatever is drawn
    EXPECT_EQ(CountColor(image, clRed), 0);
    EXPECT_EQ(CountColor(image, clGreen), 0);
    EXPECT_EQ(CountColor(image, PixelToColor(QColor(Qt::magenta).rgb())), 0);
    // The background's border leaves out the right and bottom edge of 600 x 350.
    for (auto [x, y] : {std::pair{0, 0}, {599, 0}, {0, 349}, {599, 349}, {300, 0}, {300, 349}, {0, 170}, {599, 170}})
        EXPECT_EQ(At(image, x, y), clBlack) << x << "," << y;
    // Frames 100,15 - 500,145 and 100,195 - 500,325: outlines on rows 15/144 and 195/324, columns 100/499.
    for (int top : {15, 195}) {
        const int bottom = top + 129;
        for (int x : {100, 101, 250, 498, 499}) {
            EXPECT_EQ(At(image, x, top), clBlack) << x << "," << top;
            EXPECT_EQ(At(image, x, bottom), clBlack) << x << "," << bottom;
        }
        EXPECT_EQ(At(image, 500, top + 60), clWhite);
        EXPECT_EQ(At(image, 499, top + 60), clBlack);
        EXPECT_EQ(At(image, 100, top + 60), clBlack);
        EXPECT_EQ(At(image, 101, top + 60), clWhite);
        EXPECT_EQ(At(image, 300, top + 60), clWhite);
        EXPECT_EQ(At(image, 300, top - 1), clWhite);
    }
    // Integral y ticks at 15, 48, 80, 112, 145 and differential ones at 195, 228, 260, 292, 325,
    // from x 95 to 99 (the line leaves out its end).
    for (int y : {15, 48, 80, 112, 145, 195, 228, 260, 292, 325}) {
        for (int x = 95; x <= 99; ++x)
            EXPECT_EQ(At(image, x, y), clBlack) << x << "," << y;
    }
    for (int y : {47, 49, 113, 227, 229, 293, 326})
        EXPECT_EQ(At(image, 97, y), clWhite) << y;
    // x ticks from the baselines down 5 pixels, the end pixel left out.
    for (int x : {100, 200, 300, 400, 500}) {
        for (int y = 145; y <= 149; ++y)
            EXPECT_EQ(At(image, x, y), clBlack) << x << "," << y;
        for (int y = 325; y <= 329; ++y)
            EXPECT_EQ(At(image, x, y), clBlack) << x << "," << y;
    }
    EXPECT_EQ(At(image, 250, 147), clWhite);
    // Titles and labels are drawn (dark pixels) in their places.
    const auto inked = [&](int x0, int y0, int w, int h) {
        int n = 0;
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x)
                n += qGray(image.pixel(x, y)) < 128;
        return n;
    };
    EXPECT_GT(inked(120, 1, 200, 13), 50);  // integral title
    EXPECT_GT(inked(120, 181, 200, 13), 50); // differential title
    EXPECT_GT(inked(550, 155, 45, 13), 10);  // d , мкм
    EXPECT_GT(inked(50, 48, 40, 13), 10);    // 75,000
    EXPECT_GT(inked(300, 331, 40, 13), 10);  // 50,000 under the differential chart
}

TEST(Chart, BarsAndTheirClamp)
{
    // ymax = 1.05 x 0.02 (the law's density 0 stays below the bars).
    auto in = TwoClasses(0.4, 0.01, 0.02);
    const QImage image = Draw(*in, Zero, Half, true, false);
    // Integral bar 1: 129 x 0.4 = 51.6, top Round(93.4) = 93, from x 100 to 299.
    EXPECT_EQ(At(image, 200, 93), clRed);
    EXPECT_EQ(At(image, 200, 92), clWhite);
    EXPECT_EQ(At(image, 200, 94), clWhite); // filled white inside
    EXPECT_EQ(At(image, 100, 120), clRed);
    EXPECT_EQ(At(image, 299, 120), clRed);
    EXPECT_EQ(At(image, 200, 144), clRed); // the bar's bottom row covers the frame's
    // The last integral bar reaches y = 16 (129 x 0.9999 = 128.99).
    EXPECT_EQ(At(image, 400, 16), clRed);
    EXPECT_EQ(At(image, 400, 15), clBlack);
    EXPECT_EQ(At(image, 300, 100), clRed);
    EXPECT_EQ(At(image, 499, 100), clRed);
    EXPECT_EQ(At(image, 500, 100), clWhite);
    // Differential bars: 129 x 0.01 / 0.021 = 61.43 -> top 264; 129 x 0.02 / 0.021 = 122.86 -> top 202.
    EXPECT_EQ(At(image, 200, 264), clRed);
    EXPECT_EQ(At(image, 200, 263), clWhite);
    EXPECT_EQ(At(image, 400, 202), clRed);
    EXPECT_EQ(At(image, 400, 201), clWhite);

    // A fraction above 1 is held at 130 pixels, on the frame's top line; a negative density gives no bar.
    auto clamped = TwoClasses(1.2, -0.01, 0.02);
    const QImage c = Draw(*clamped, Zero, Half, true, false);
    EXPECT_EQ(At(c, 200, 15), clRed);
    EXPECT_EQ(At(c, 200, 14), clWhite);
    EXPECT_EQ(At(c, 200, 324), clBlack);
    EXPECT_EQ(At(c, 200, 323), clWhite);
    EXPECT_EQ(At(c, 150, 280), clWhite);
}

TEST(Chart, CurvesStartAtTheBaselines)
{
    auto in = TwoClasses(0.4, 0.01, 0.02);
    // CDF 0.5: 64.5 pixels, Round(80.5) = 80 (halves to even). PDF 0.5: ymax 0.525, 122.86 -> 202.
    const QImage image = Draw(*in, Half, Half, false, true);
    EXPECT_EQ(At(image, 100, 145), clGreen);
    EXPECT_EQ(At(image, 100, 325), clGreen);
    for (int x : {102, 300, 499}) {
        EXPECT_EQ(At(image, x, 80), clGreen) << x;
        EXPECT_EQ(At(image, x, 202), clGreen) << x;
        EXPECT_NE(At(image, x, 81), clGreen) << x;
        EXPECT_NE(At(image, x, 79), clGreen) << x;
    }
    EXPECT_EQ(At(image, 500, 80), clWhite); // the last line leaves out its end
    EXPECT_EQ(CountColor(image, clRed), 0);
    // An integral form above 1 is held on the frame's top line.
    const QImage above = Draw(*in, Half, AboveOne, false, true);
    EXPECT_EQ(At(above, 300, 15), clGreen);
    EXPECT_EQ(At(above, 300, 16), clWhite);
}

TEST(Chart, ArithmeticFailuresReachTheCaller)
{
    auto in = TwoClasses(0.4, 0.01, 0.02);
    QImage image(ChartWidth, ChartHeight, QImage::Format_RGB32);
    // Zero law parameters: the law fails.
    EXPECT_THROW(DrawDistribution(image, in->sample, in->y, in->d, GodenDifferential, GodenIntegral, 0, 0, true, true),
                 MathError);
    // A zero differential scale with bars.
    auto flat = TwoClasses(0.4, 0, 0);
    EXPECT_THROW(DrawDistribution(image, flat->sample, flat->y, flat->d, Zero, Half, 1, 1, true, false), MathError);
    EXPECT_NO_THROW(DrawDistribution(image, flat->sample, flat->y, flat->d, Zero, Half, 1, 1, false, false));
    // No span (xmax = xmin) with bars.
    auto one = TwoClasses(0.4, 0.01, 0.02);
    one->sample.Values[1] = 100;
    one->sample.Values[2] = 100;
    EXPECT_THROW(DrawDistribution(image, one->sample, one->y, one->d, Half, Half, 1, 1, true, false), MathError);
}

TEST(Chart, AxisStartsAtTheFirstLowerBound)
{
    // With a lower bound above 0 the axis starts there: 2 x 60 - 80 = 40, so px(60) = 300.
    auto in = TwoClasses(0.4, 0.01, 0.02);
    in->sample.Values[1] = 60;
    in->sample.Values[2] = 80;
    const QImage image = Draw(*in, Zero, Half, true, false);
    EXPECT_EQ(At(image, 299, 120), clRed);
    EXPECT_EQ(At(image, 300, 120), clRed);
    EXPECT_EQ(At(image, 298, 120), clWhite);
    EXPECT_EQ(At(image, 301, 120), clWhite);
}

namespace {

// The text as the chart sets it: Liberation Serif with a 13-pixel em (10 points at
// 96 dpi), black on an opaque white box, placed by its top-left corner. Later
// drawing may cover the box's last rows or, for a wide label, its right end: only
// the first `rows` and `cols` are compared.
bool TextAt(const QImage& chart, int x, int y, const QString& text, int rows = -1, int cols = -1)
{
    QFont font(QStringLiteral("Liberation Serif"));
    font.setPixelSize(13);
    const QFontMetrics metrics(font);
    QImage expected(metrics.horizontalAdvance(text), metrics.height(), QImage::Format_RGB32);
    expected.fill(Qt::white);
    QPainter painter(&expected);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(0, metrics.ascent(), text);
    painter.end();
    if (rows < 0)
        rows = expected.height();
    if (cols < 0)
        cols = expected.width();
    return chart.copy(x, y, cols, rows) == expected.copy(0, 0, cols, rows);
}

} // namespace

TEST(Chart, LabelsAndTitles)
{
    auto in = TwoClasses(0.4, 0.01, 0.02); // ymax = 1.05 x 0.02
    const QImage image = Draw(*in, Zero, Half, true, true);
    // The frame's top line and the first y label cover the last row of the texts above them.
    EXPECT_TRUE(TextAt(image, 120, 1, QStringLiteral("Интегральная кривая распределения"), 14));
    EXPECT_TRUE(TextAt(image, 50, 1, QStringLiteral("D(d) , %"), 14));
    EXPECT_TRUE(TextAt(image, 120, 181, QStringLiteral("Дифференциальная кривая распределения"), 14));
    EXPECT_TRUE(TextAt(image, 550, 155, QStringLiteral("d , мкм")));
    EXPECT_TRUE(TextAt(image, 20, 181, QStringLiteral("P(d) , %/мкм")));
    const char* integral[] = {"100,000", "75,000", "50,000", "25,000", "0,000"};
    const int integralY[] = {15, 48, 80, 112, 145};
    const char* x[] = {"0,000", "25,000", "50,000", "75,000", "100,000"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(TextAt(image, 50, integralY[i], QString::fromLatin1(integral[i]))) << i;
        EXPECT_TRUE(TextAt(image, 100 + 100 * i, 150, QString::fromLatin1(x[i]))) << i;
        EXPECT_TRUE(TextAt(image, 100 + 100 * i, 330, QString::fromLatin1(x[i]))) << i;
    }
    // Differential labels at steps of 32 pixels, in percent per micrometre: 100 x ymax at the top.
    EXPECT_TRUE(TextAt(image, 50, 195, QStringLiteral("2,100")));
    EXPECT_TRUE(TextAt(image, 50, 259, QStringLiteral("1,050")));
    EXPECT_TRUE(TextAt(image, 50, 323, QStringLiteral("0,000")));
    EXPECT_FALSE(TextAt(image, 50, 324, QStringLiteral("0,000")));

    // An axis to 1000 ends in the exponent form.
    in->sample.Values[1] = 500;
    in->sample.Values[2] = 1000;
    const QImage wide = Draw(*in, Zero, Half, false, false);
    EXPECT_TRUE(TextAt(wide, 300, 150, QStringLiteral("500,000")));
    EXPECT_TRUE(TextAt(wide, 500, 150, QStringLiteral("1E003")));
}

namespace {

// Law functions that record where they are evaluated: a density that grows with
// the size, and its integral form reaching 1 at 80.
std::vector<long double> g_pdfAt, g_cdfAt;
Real48 GrowingDensity(Real48, Real48, Real48 x)
{
    g_pdfAt.push_back(x);
    return x;
}
Real48 ShareUpTo80(Real48, Real48, Real48 x)
{
    g_cdfAt.push_back(x);
    return Div(x, 80);
}

} // namespace

TEST(Chart, CurvesAndScaleSearchWithAFirstLowerBoundAboveZero)
{
    // Classes 40..60 and 60..80: xmin = 2 x 60 - 80 = 40, xmax = 80, a span of 40.
    auto in = TwoClasses(0.4, 0.01, 0.02);
    in->sample.Values[1] = 60;
    in->sample.Values[2] = 80;
    g_pdfAt.clear();
    g_cdfAt.clear();
    const QImage image = Draw(*in, GrowingDensity, ShareUpTo80, false, true);

    // The scale search: j x span / 450 for j = 1..499, from near 0 and not offset by xmin.
    ASSERT_EQ(g_pdfAt.size(), 499u + 400u);
    for (int j = 1; j <= 499; ++j)
        ASSERT_EQ(g_pdfAt[j - 1], Real48(j * 40.0L / 450).value()) << "scale point " << j;
    // Both curves: xmin + span x j / 400 for j = 1..400, from xmin to xmax.
    ASSERT_EQ(g_cdfAt.size(), 400u);
    for (int j = 1; j <= 400; ++j) {
        const long double at = Real48(40 + 40.0L * j / 400).value();
        ASSERT_EQ(g_cdfAt[j - 1], at) << "integral point " << j;
        ASSERT_EQ(g_pdfAt[499 + j - 1], at) << "differential point " << j;
    }

    // What the chart shows. At x 300 (size 60) the integral curve stands at
    // 129 x 60 / 80 = 96.75 pixels: y = Round(48.25) = 48.
    EXPECT_EQ(At(image, 300, 48), clGreen);
    EXPECT_NE(At(image, 300, 113), clGreen); // where a curve from 0 would stand (size 20)
    // The differential scale is 1.05 x 499 x 40 / 450 = 46.573 (the law's largest value
    // where it was searched); the top label reads 100 times that (its last pixels lie
    // under the tick and the frame, from x 95 on).
    EXPECT_TRUE(TextAt(image, 50, 195, QStringLiteral("4,66E003"), -1, 45));
    EXPECT_FALSE(TextAt(image, 50, 195, QStringLiteral("8,86E003"), -1, 45));
    // At x 140 (size 44) the differential curve stands at 129 x 44 / 46.573 = 121.87
    // pixels: y = Round(203.13) = 203; from size 46.93 on it is held on the frame's top line.
    EXPECT_EQ(At(image, 140, 203), clGreen);
    EXPECT_EQ(At(image, 300, 195), clGreen);
    EXPECT_EQ(At(image, 499, 195), clGreen);
}
