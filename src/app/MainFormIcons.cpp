/*
 * Draws each tool bar picture with QPainter on an 18 by 18 unit grid and wraps it in a QIcon.
 * ToolIcon renders the same drawing twice, into transparent pixmaps of 18 and 36 pixels, by
 * scaling the painter, so one set of coordinates serves both sizes. Paint chooses the drawing by
 * kind and builds several pictures from the helpers DrawPage, DrawFolder and DrawPlus. The helpers
 * leave their own pen and brush set, so a case that draws after calling one must set the pen and
 * brush it needs again.
 */
#include "MainFormIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>

namespace druvik {

namespace {

const QColor kOutline(40, 40, 40);
const QColor kPaper(255, 255, 255);
const QColor kFolder(230, 185, 70);
const QColor kFolderDark(180, 130, 30);
const QColor kBlue(40, 90, 190);
const QColor kGreen(40, 150, 60);

// A sheet of paper with a folded corner.
void DrawPage(QPainter& p, const QRectF& r, const QColor& fill = kPaper)
{
    // The folded corner's side is 35% of the width, for example 3.85 for the 11 wide page of New.
    // The outline cuts the top right corner along a diagonal from fold short of the right edge to
    // fold below the top.
    const qreal fold = r.width() * 0.35;
    QPainterPath page;
    page.moveTo(r.left(), r.top());
    page.lineTo(r.right() - fold, r.top());
    page.lineTo(r.right(), r.top() + fold);
    page.lineTo(r.right(), r.bottom());
    page.lineTo(r.left(), r.bottom());
    page.closeSubpath();
    p.setPen(QPen(kOutline, 1));
    p.setBrush(fill);
    p.drawPath(page);
    // The corner path is left open. It is filled as a closed triangle, but only its two new edges
    // are stroked, because the page outline already drew the diagonal.
    QPainterPath corner;
    corner.moveTo(r.right() - fold, r.top());
    corner.lineTo(r.right() - fold, r.top() + fold);
    corner.lineTo(r.right(), r.top() + fold);
    // The pen stays the outline pen set for the page, and this grey brush remains set when the
    // function returns.
    p.setBrush(QColor(210, 210, 210));
    p.drawPath(corner);
}

// The back panel carries the tab. The front panel is slanted and reaches x = 17.5, past the back's
// right edge at 15.5, so the folder looks open.
void DrawFolder(QPainter& p)
{
    p.setPen(QPen(kFolderDark, 1));
    p.setBrush(kFolderDark);
    QPainterPath back;
    back.moveTo(1.5, 4.5);
    back.lineTo(6.5, 4.5);
    back.lineTo(8.5, 6.5);
    back.lineTo(15.5, 6.5);
    back.lineTo(15.5, 15.5);
    back.lineTo(1.5, 15.5);
    back.closeSubpath();
    p.drawPath(back);
    p.setBrush(kFolder);
    QPainterPath front;
    front.moveTo(1.5, 15.5);
    front.lineTo(4.5, 8.5);
    front.lineTo(17.5, 8.5);
    front.lineTo(14.5, 15.5);
    front.closeSubpath();
    p.drawPath(front);
}

// A filled disc with no outline, crossed by a white plus whose arms reach 0.55 r each side of the
// centre, from c - 2.2 to c + 2.2 for r = 4. Flat caps keep the arms from running past those ends.
void DrawPlus(QPainter& p, const QPointF& c, qreal r, const QColor& color)
{
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(c, r, r);
    p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(c.x() - r * 0.55, c.y()), QPointF(c.x() + r * 0.55, c.y()));
    p.drawLine(QPointF(c.x(), c.y() - r * 0.55), QPointF(c.x(), c.y() + r * 0.55));
}

void Paint(QPainter& p, ToolIconKind kind)
{
    switch (kind) {
    case ToolIconKind::New:
        DrawPage(p, QRectF(3.5, 1.5, 11, 15));
        p.setPen(QPen(kOutline, 1));
        // The pen and brush are set again because DrawPage left its grey corner brush set.
        p.setBrush(QColor(255, 220, 0));
        {
            // A spark: something new.
            QPainterPath star;
            const QPointF c(13.5, 13.5);
            // Ten vertices alternate between an outer radius of 4 and an inner radius of 1.8, 36
            // degrees apart. They start at -90 degrees, so the first point is straight above the
            // centre, at (13.5, 9.5).
            for (int i = 0; i < 10; ++i) {
                const qreal a = i * 3.14159265 / 5 - 3.14159265 / 2;
                const qreal r = i % 2 == 0 ? 4.0 : 1.8;
                const QPointF pt(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
                if (i == 0)
                    star.moveTo(pt);
                else
                    star.lineTo(pt);
            }
            star.closeSubpath();
            p.drawPath(star);
        }
        break;
    case ToolIconKind::Open:
        DrawFolder(p);
        break;
    case ToolIconKind::OpenAdd:
        DrawFolder(p);
        // The green plus sits over the folder's top right corner.
        DrawPlus(p, QPointF(13.5, 5), 4, kGreen);
        break;
    case ToolIconKind::Save:
        p.setPen(QPen(kOutline, 1));
        p.setBrush(kBlue);
        p.drawRoundedRect(QRectF(1.5, 1.5, 15, 15), 1.5, 1.5);
        p.setBrush(kPaper);
        p.drawRect(QRectF(4.5, 1.5, 9, 6));
        p.setBrush(QColor(200, 200, 200));
        p.drawRect(QRectF(4.5, 10.5, 9, 6));
        p.setBrush(kOutline);
        p.drawRect(QRectF(10.5, 2.5, 2, 4));
        break;
    case ToolIconKind::GetImage:
        // A camera.
        p.setPen(QPen(kOutline, 1));
        p.setBrush(QColor(90, 90, 100));
        p.drawRoundedRect(QRectF(1.5, 5.5, 15, 10), 1.5, 1.5);
        p.drawRect(QRectF(5.5, 3.5, 6, 2));
        p.setBrush(QColor(150, 200, 255));
        p.drawEllipse(QPointF(9, 10.5), 3.5, 3.5);
        p.setBrush(Qt::white);
        // Dropping the pen here means the lens highlight and the red mark are drawn without an
        // outline.
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(8, 9.5), 1, 1);
        p.setBrush(QColor(255, 80, 60));
        p.drawRect(QRectF(13, 7, 2, 1.5));
        break;
    case ToolIconKind::Cut:
        // Scissors.
        p.setPen(QPen(kOutline, 1.4, Qt::SolidLine, Qt::RoundCap));
        // Two crossing strokes form the blades, and the open red rings below them form the
        // handles.
        p.drawLine(QPointF(5, 1.5), QPointF(11.5, 12));
        p.drawLine(QPointF(13, 1.5), QPointF(6.5, 12));
        p.setPen(QPen(QColor(200, 30, 30), 1.6));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(5, 14), 2.6, 2.6);
        p.drawEllipse(QPointF(13, 14), 2.6, 2.6);
        break;
    case ToolIconKind::Copy:
        // The back page is drawn first, in light grey, so the white front page, offset by (5, 4),
        // covers part of it.
        DrawPage(p, QRectF(1.5, 1.5, 10, 12), QColor(235, 235, 235));
        DrawPage(p, QRectF(6.5, 5.5, 10, 12));
        break;
    case ToolIconKind::Paste:
        p.setPen(QPen(kOutline, 1));
        p.setBrush(QColor(170, 120, 60));
        p.drawRoundedRect(QRectF(1.5, 2.5, 12, 14), 1.5, 1.5);
        p.setBrush(QColor(190, 190, 190));
        p.drawRect(QRectF(4.5, 1.5, 6, 3));
        DrawPage(p, QRectF(7.5, 6.5, 9, 11));
        break;
    case ToolIconKind::Calc:
        p.setPen(QPen(kOutline, 1));
        p.setBrush(QColor(80, 80, 90));
        p.drawRoundedRect(QRectF(2.5, 0.5, 13, 17), 1.5, 1.5);
        p.setBrush(QColor(190, 230, 190));
        p.drawRect(QRectF(4.5, 2.5, 9, 4));
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        // Three rows of three keys, stepped 3.2 across and 3 down. The last column ends at 13.1,
        // inside the display's right edge at 13.5.
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col)
                p.drawRect(QRectF(4.5 + col * 3.2, 8.5 + row * 3, 2.2, 2));
        break;
    case ToolIconKind::FormStat:
        // A histogram with its fitted curve.
        p.setPen(QPen(kOutline, 1));
        p.drawLine(QPointF(1.5, 16.5), QPointF(17, 16.5));
        p.drawLine(QPointF(1.5, 1), QPointF(1.5, 16.5));
        p.setBrush(kBlue);
        {
            // Five bars, each 2.8 wide from x = 3, so they end at x = 17. Each bar stands on the
            // axis at y = 16.5 and rises by its height.
            const qreal heights[] = {4, 9, 13, 8, 3};
            for (int i = 0; i < 5; ++i)
                p.drawRect(QRectF(3 + i * 2.8, 16.5 - heights[i], 2.8, heights[i]));
        }
        p.setPen(QPen(QColor(220, 40, 40), 1.4));
        p.setBrush(Qt::NoBrush);
        {
            QPainterPath curve;
            curve.moveTo(2.5, 15);
            // Two cubic segments meet near the top at (10, 2.5), giving a bell over the bars.
            curve.cubicTo(7, 15, 7.5, 1.5, 10, 2.5);
            curve.cubicTo(12.5, 3.5, 13, 15, 17, 15);
            p.drawPath(curve);
        }
        break;
    case ToolIconKind::Info:
        p.setPen(QPen(QColor(20, 60, 150), 1));
        p.setBrush(kBlue);
        p.drawEllipse(QRectF(1.5, 1.5, 15, 15));
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(9, 5.2), 1.4, 1.4);
        p.drawRoundedRect(QRectF(7.8, 7.5, 2.4, 7), 0.8, 0.8);
        break;
    }
}

} // namespace

QIcon ToolIcon(ToolIconKind kind)
{
    QIcon icon;
    // 18 is the grid size at scale 1. 36 is drawn at scale 2, so the icon has a sharp pixmap for
    // larger or high density displays.
    for (int size : {18, 36}) {
        QPixmap pixmap(size, size);
        // A new QPixmap's contents are undefined, so it is cleared to transparent before painting.
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(size / 18.0, size / 18.0);
        Paint(p, kind);
        // The painter is ended before the pixmap is handed to the icon, so the drawing is finished
        // when it is added.
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace druvik
