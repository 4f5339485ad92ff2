/*
 * Draws the picture window's tool icons in code. ImageToolIcon makes a transparent 20 by 20
 * pixmap, turns on antialiasing and hands one painter to the drawing function chosen by the icon
 * kind, then ends the painter before making the icon. Most functions draw on a frame from 2.5 to
 * 17.5, whose half-pixel edges put a 1-pixel outline onto whole pixels. The functions that
 * translate or rotate save and restore the painter, so those transforms do not outlast them.
 */
#include "ImageFormIcons.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace druvik {

namespace {

// Colours shared by the icon drawings.
const QColor kOutline(40, 40, 40);
const QColor kBlue(40, 90, 190);
const QColor kRed(200, 40, 40);
const QColor kGreen(40, 150, 60);
const QColor kYellow(235, 190, 60);

// A picture frame: the square most icons draw on.
void Frame(QPainter& p, const QRectF& r, const QBrush& fill = Qt::white)
{
    // The 1-pixel outline pen and the fill are left set on the painter after the frame is drawn.
    p.setPen(QPen(kOutline, 1));
    p.setBrush(fill);
    p.drawRect(r);
}

void Pencil(QPainter& p)
{
    QPainterPath body;
    // The pencil body runs from its tip at (4,16) up to the top right. The red end and dark tip
    // are drawn over it afterwards.
    body.moveTo(4, 16);
    body.lineTo(5, 12);
    body.lineTo(14, 3);
    body.lineTo(17, 6);
    body.lineTo(8, 15);
    body.closeSubpath();
    p.setPen(QPen(kOutline, 1));
    p.setBrush(kYellow);
    p.drawPath(body);
    p.setBrush(kRed);
    p.drawPolygon(QPolygonF({QPointF(14, 3), QPointF(17, 6), QPointF(18.5, 4.5), QPointF(15.5, 1.5)}));
    p.setBrush(kOutline);
    p.drawPolygon(QPolygonF({QPointF(4, 16), QPointF(4.6, 13.6), QPointF(6.4, 15.4)}));
    // what it drew
    p.setPen(QPen(kBlue, 1.5));
    p.drawLine(QPointF(8, 18.5), QPointF(18, 18.5));
}

void Grid(QPainter& p)
{
    // A 3 x 3 window of grey pixels, its middle taking the median.
    const int shades[9] = {90, 200, 140, 170, 0, 60, 230, 120, 190};
    for (int i = 0; i < 9; ++i) {
        // Example: i = 5 lies in column 2 and row 1, so its cell starts at (12.5, 7.5).
        const QRectF cell(2.5 + (i % 3) * 5, 2.5 + (i / 3) * 5, 5, 5);
        p.setPen(QPen(kOutline, 1));
        p.setBrush(i == 4 ? QColor(kBlue) : QColor(shades[i], shades[i], shades[i]));
        p.drawRect(cell);
    }
    p.setPen(QPen(kOutline, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(2.5, 2.5, 15, 15));
}

void Negative(QPainter& p)
{
    Frame(p, QRectF(2.5, 2.5, 15, 15));
    p.setPen(Qt::NoPen);
    p.setBrush(kOutline);
    // The right half is darkened, so the white disc on it shows the left half's dark disc
    // inverted.
    p.drawRect(QRectF(10, 3, 7.5, 14.5));
    p.setBrush(kOutline);
    p.drawEllipse(QPointF(6.2, 10), 2.6, 2.6);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(13.8, 10), 2.6, 2.6);
}

void Mirror(QPainter& p, bool horizontal)
{
    p.save();
    // The vertical mirror is the same drawing turned 90 degrees about the icon's centre (10,10).
    if (!horizontal) {
        p.translate(10, 10);
        p.rotate(90);
        p.translate(-10, -10);
    }
    p.setPen(QPen(kOutline, 1));
    p.setBrush(kBlue);
    p.drawPolygon(QPolygonF({QPointF(8, 4), QPointF(8, 16), QPointF(2, 16)}));
    p.setBrush(Qt::white);
    p.drawPolygon(QPolygonF({QPointF(12, 4), QPointF(12, 16), QPointF(18, 16)}));
    p.setPen(QPen(kRed, 1, Qt::DashLine));
    p.drawLine(QPointF(10, 1), QPointF(10, 19));
    p.restore();
}

void Shades(QPainter& p)
{
    // Bands of shades, the light ones turned white.
    const int shades[4] = {40, 100, 255, 255};
    for (int i = 0; i < 4; ++i) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(shades[i], shades[i] / 2 + 60, 160));
        // Bands whose level is 255 are painted white instead of tinted.
        if (shades[i] == 255)
            p.setBrush(Qt::white);
        // Example: band i = 3 starts at 13.8 and ends at 17.4, inside the frame.
        p.drawRect(QRectF(3 + i * 3.6, 3, 3.6, 14));
    }
    p.setPen(QPen(kOutline, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(2.5, 2.5, 15, 15));
    p.setPen(QPen(kRed, 1.2));
    p.drawLine(QPointF(10, 1), QPointF(10, 19));
}

void BlackAndWhite(QPainter& p)
{
    Frame(p, QRectF(2.5, 2.5, 15, 15));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawEllipse(QPointF(7, 8), 3, 2.5);
    p.drawEllipse(QPointF(13, 13), 2.5, 2.5);
    p.drawEllipse(QPointF(13.5, 6), 1.5, 1.5);
    p.drawEllipse(QPointF(6, 14), 1.5, 1.5);
}

void Gray(QPainter& p)
{
    QLinearGradient g(QPointF(3, 0), QPointF(17, 0));
    g.setColorAt(0, Qt::black);
    g.setColorAt(1, Qt::white);
    Frame(p, QRectF(2.5, 2.5, 15, 15), g);
}

void ClearEdges(QPainter& p)
{
    Frame(p, QRectF(2.5, 2.5, 15, 15));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawEllipse(QPointF(10, 10), 2.5, 2.5);
    // particles on the border, crossed out
    p.setBrush(QColor(150, 150, 150));
    p.drawEllipse(QPointF(3, 6), 2, 2);
    p.drawEllipse(QPointF(15, 17), 2, 2);
    p.setPen(QPen(kRed, 1.3));
    p.drawLine(QPointF(1, 4), QPointF(5, 8));
    p.drawLine(QPointF(1, 8), QPointF(5, 4));
    p.drawLine(QPointF(13, 15), QPointF(17, 19));
    p.drawLine(QPointF(13, 19), QPointF(17, 15));
}

void Ruler(QPainter& p)
{
    p.save();
    p.translate(10, 10);
    // The ruler is drawn around the origin after turning 45 degrees about the icon's centre.
    p.rotate(-45);
    p.setPen(QPen(kOutline, 1));
    p.setBrush(kYellow);
    p.drawRect(QRectF(-9, -3, 18, 6));
    for (int i = -7; i <= 7; i += 2)
        p.drawLine(QPointF(i, -3), QPointF(i, i % 4 == 1 ? 0 : -1));
    p.restore();
}

void Histogram(QPainter& p, const QColor& bars)
{
    p.setPen(QPen(kOutline, 1));
    p.drawLine(QPointF(2.5, 2), QPointF(2.5, 17.5));
    p.drawLine(QPointF(2.5, 17.5), QPointF(18, 17.5));
    // Example: bar 1 with height 11 spans y 6.5 to 17.5, standing on the axis.
    const int heights[4] = {5, 11, 8, 3};
    p.setBrush(bars);
    for (int i = 0; i < 4; ++i)
        p.drawRect(QRectF(4.5 + i * 3.4, 17.5 - heights[i], 3, heights[i]));
}

void BinaryAnalysis(QPainter& p)
{
    Histogram(p, kBlue);
    // The black dot over the histogram is the only difference from the shade analysis icon, which
    // uses a green dot and pure blue bars.
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawEllipse(QPointF(15, 4.5), 2.5, 2.5);
}

void ShadeAnalysis(QPainter& p)
{
    Histogram(p, QColor(0, 0, 255));
    p.setPen(QPen(kOutline, 1));
    p.setBrush(kGreen);
    p.drawEllipse(QPointF(15, 4.5), 2.5, 2.5);
}

void UserFunction(QPainter& p)
{
    // If this family is not installed, Qt's font matching substitutes another.
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setItalic(true);
    font.setBold(true);
    font.setPixelSize(12);
    p.setFont(font);
    p.setPen(kBlue);
    p.drawText(QRectF(0, 0, 20, 20), Qt::AlignCenter, QStringLiteral("f(x)"));
}

} // namespace

QIcon ImageToolIcon(ImageToolIconKind kind)
{
    QPixmap pixmap(20, 20);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    switch (kind) {
    case ImageToolIconKind::Graph: Pencil(p); break;
    case ImageToolIconKind::Filtr: Grid(p); break;
    case ImageToolIconKind::Negative: Negative(p); break;
    case ImageToolIconKind::MirrorH: Mirror(p, true); break;
    case ImageToolIconKind::MirrorV: Mirror(p, false); break;
    case ImageToolIconKind::DiffImage: Shades(p); break;
    case ImageToolIconKind::BandW: BlackAndWhite(p); break;
    case ImageToolIconKind::Gray: Gray(p); break;
    case ImageToolIconKind::ClearRect: ClearEdges(p); break;
    case ImageToolIconKind::Select: Ruler(p); break;
    case ImageToolIconKind::Analis1: BinaryAnalysis(p); break;
    case ImageToolIconKind::Analis2: ShadeAnalysis(p); break;
    case ImageToolIconKind::UserFunction: UserFunction(p); break;
    }
    // The painter is ended before the pixmap is turned into an icon.
    p.end();
    return QIcon(pixmap);
}

} // namespace druvik
