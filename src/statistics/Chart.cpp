/*
 * Draws the distribution chart into a caller's 32-bit image through a small canvas that imitates
 * rectangle, line and text drawing with a pen and brush colour. DrawDistribution fills the picture
 * white and takes the x range from the class bounds. It takes the differential scale from the
 * densities and the law. It then draws two 400 x 130 frames with titles, tick labels and tick
 * marks, and last the optional red bars and green curves. The scaling goes through the checked
 * operations, so a failure throws with the picture half drawn.
 */
#include "Chart.h"

#include "core/CheckedMath.h"
#include "core/Colors.h"
#include "core/LinePixels.h"
#include "core/NumberText.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <cstdlib>

namespace druvik {

namespace {

// Drawing with the conventions the chart's geometry is laid out for: a rectangle
// covers [left, right) x [top, bottom), its outline in the pen and its inside in
// the brush; a line leaves out its end pixel; text stands with its top-left corner
// at the given point on a box of the brush colour.
class ChartCanvas {
public:
    explicit ChartCanvas(QImage& image) : FImage(image)
    {
        // "Times New Roman" 10 pt at 96 dpi: an em of 13 pixels, on any screen.
        FFont.setFamily(QStringLiteral("Liberation Serif"));
        FFont.setPixelSize(13);
    }

    TColor pen = clBlack;
    TColor brush = clWhite;

    void Rectangle(int left, int top, int right, int bottom)
    {
        // Corners may come in either order, so a bar whose top is given below its base is still
        // drawn: Rectangle(100, 145, 120, 140) becomes top 140, bottom 145.
        if (left > right)
            std::swap(left, right);
        if (top > bottom)
            std::swap(top, bottom);
        // A rectangle of no width or height draws nothing, for example a bar whose two class
        // bounds map to the same pixel column.
        if (right - left < 1 || bottom - top < 1)
            return;
        for (int y = top; y < bottom; ++y) {
            const bool edgeRow = y == top || y == bottom - 1;
            for (int x = left; x < right; ++x)
                Pixel(x, y, edgeRow || x == left || x == right - 1 ? pen : brush);
        }
    }

    void MoveTo(int x, int y)
    {
        FX = x;
        FY = y;
    }

    void LineTo(int x1, int y1)
    {
        ForEachLinePixel(FX, FY, x1, y1, [this](int x, int y) { Pixel(x, y, pen); });
        // Leaving the pen at the end point lets consecutive LineTo calls join into one polyline,
        // as the curve loops use.
        MoveTo(x1, y1);
    }

    void TextOut(int x, int y, const QString& text)
    {
        QPainter painter(&FImage);
        painter.setFont(FFont);
        const QFontMetrics metrics(FFont);
        painter.fillRect(QRect(x, y, metrics.horizontalAdvance(text), metrics.height()),
                         QColor::fromRgb(ColorToPixel(brush)));
        // Text is always black, whatever the pen; only the box behind it takes the brush colour.
        painter.setPen(QColor::fromRgb(ColorToPixel(clBlack)));
        painter.drawText(x, y + metrics.ascent(), text);
    }

private:
    void Pixel(int x, int y, TColor color)
    {
        // Pixels off the image are dropped, so lines and bars reaching past the picture are
        // clipped.
        if (x < 0 || y < 0 || x >= FImage.width() || y >= FImage.height())
            return;
        // Writes 32 bits per pixel straight into the scan line, which relies on the image being in
        // a 32-bit format such as Format_RGB32.
        reinterpret_cast<uint32_t*>(FImage.scanLine(y))[x] = ColorToPixel(color);
    }

    QImage& FImage;
    QFont FFont;
    int FX = 0, FY = 0;
};

QString F(long double value)
{
    return QString::fromStdString(FormatFixed(value, 3, 3));
}

int RoundPixel(long double y)
{
    return static_cast<int>(Round(y));
}

} // namespace

void ClampBar(Real48& H)
{
    // The negated comparison also turns a NaN height into 0.
    if (H > 130)
        H = 130;
    if (!(H >= 0))
        H = 0;
}

void DrawDistribution(QImage& Canvas, const TSizeSample& Sample, const RealArray& Y, const RealArray& D,
                      TDistribFunc PDF, TDistribFunc CDF, Real48 P1, Real48 P2, bool ShowBars,
                      bool ShowCurves)
{
    ChartCanvas c(Canvas);
    const int n = Sample.Count;
    const auto& V = Sample.Values;

    c.brush = clWhite;
    c.pen = clBlack;
    c.Rectangle(0, 0, ChartWidth, ChartHeight);

    // The classes run from the lower bound of the first one to the last upper bound.
    Real48 xmin = 0;
    if (n >= 2) {
        // The first class's lower bound mirrors its upper bound across the second: with V[1] 10
        // and V[2] 15 it is 5; with V[2] 25 it would be -5, so xmin stays 0.
        const Real48 lower = Sub(Mul(2, V[1]), V[2]);
        if (lower > 0)
            xmin = lower;
    }
    const Real48 xmax = n >= 1 ? V[n] : Real48();
    const long double span = Sub(xmax, xmin);

    // The differential scale covers the bars and the law near the origin.
    Real48 ymax = 0;
    for (int i = 1; i <= n; ++i)
        if (!(ymax > D[i]))
            ymax = D[i];
    // The law is sampled at j * span / 450 for j up to 499, about 1.11 spans, so a peak just past
    // the frame's right edge still raises the scale; 5% headroom follows.
    for (int j = 1; j <= 499; ++j) {
        const Real48 x = Div(Mul(j, span), 450);
        const Real48 f = PDF(P1, P2, x);
        if (f >= ymax)
            ymax = f;
    }
    ymax = Mul(1.05L, ymax);

    c.pen = clBlack;
    const QString unitX = QStringLiteral("d , мкм");
    c.TextOut(120, 1, QStringLiteral("Интегральная кривая распределения"));
    c.TextOut(50, 1, QStringLiteral("D(d) , %"));
    c.TextOut(550, 155, unitX);
    c.Rectangle(100, 15, 500, 145);
    c.TextOut(120, 181, QStringLiteral("Дифференциальная кривая распределения"));
    c.TextOut(20, 181, QStringLiteral("P(d) , %/мкм"));
    c.TextOut(550, 335, unitX);
    c.Rectangle(100, 195, 500, 325);

    // Differential labels count down from 100 * ymax in quarters: with ymax 0.02 they read 2.000,
    // 1.500, 1.000, 0.500, 0.000 from the frame top down.
    Real48 v = Mul(100, ymax);
    for (int i = 0; i <= 4; ++i) {
        // Ticks split the 130-pixel frame height into quarters of 32.5 pixels, from 15 to 145 and
        // from 195 to 325.
        const int yIntegral = RoundPixel(15 + 32.5L * i);
        const int yDifferential = RoundPixel(195 + 32.5L * i);
        c.TextOut(50, yIntegral, F(100 - 25 * i));
        c.TextOut(50, 195 + 32 * i, F(v));
        v = Sub(v, Mul(25, ymax));
        c.MoveTo(95, yIntegral);
        c.LineTo(100, yIntegral);
        c.MoveTo(95, yDifferential);
        c.LineTo(100, yDifferential);
    }

    Real48 x = xmin;
    for (int i = 0; i <= 4; ++i) {
        // Size ticks stand at columns 100, 200 ... 500, labelled xmin plus a quarter of the span
        // per step.
        const int px = 100 + 100 * i;
        c.TextOut(px, 150, F(x));
        c.TextOut(px, 330, F(x));
        x = Add(x, Mul(0.25L, span));
        c.MoveTo(px, 145);
        c.LineTo(px, 150);
        c.MoveTo(px, 325);
        c.LineTo(px, 330);
    }

    // Maps a size to a column, xmin to 100 and xmax to 500: with xmin 5 and xmax 45, size 25 lands
    // on column 300.
    const auto pixelX = [&](Real48 value) {
        return RoundPixel(Add(Div(Mul(Sub(value, xmin), 400), span), 100));
    };

    if (ShowBars) {
        c.pen = clRed;
        Real48 prev = xmin;
        for (int i = 1; i <= n; ++i) {
            // An integral bar is 129 pixels per whole fraction, so a fraction of 1 reaches row 16,
            // just inside the frame top at 15.
            Real48 h = Mul(129, Y[i]);
            ClampBar(h);
            c.Rectangle(pixelX(prev), RoundPixel(Sub(145, h)), pixelX(V[i]), 145);
            prev = V[i];
        }
        prev = xmin;
        for (int i = 1; i <= n; ++i) {
            // Dividing by ymax makes the largest density about 129 / 1.05, near 123 pixels, under
            // the headroom.
            Real48 h = Div(Mul(129, D[i]), ymax);
            ClampBar(h);
            c.Rectangle(pixelX(prev), RoundPixel(Sub(325, h)), pixelX(V[i]), 325);
            prev = V[i];
        }
    }

    if (ShowCurves) {
        c.pen = clGreen;
        c.MoveTo(100, 145);
        // Each curve takes 400 samples, one per column 101..500, joined from the frame's
        // bottom-left corner.
        for (int j = 1; j <= 400; ++j) {
            const Real48 at = Add(xmin, Div(Mul(span, j), 400));
            Real48 h = Mul(129, CDF(P1, P2, at));
            ClampBar(h);
            c.LineTo(100 + j, RoundPixel(Sub(145, h)));
        }
        c.MoveTo(100, 325);
        for (int j = 1; j <= 400; ++j) {
            const Real48 at = Add(xmin, Div(Mul(span, j), 400));
            Real48 h = Div(Mul(129, PDF(P1, P2, at)), ymax);
            ClampBar(h);
            c.LineTo(100 + j, RoundPixel(Sub(325, h)));
        }
    }
}

} // namespace druvik
