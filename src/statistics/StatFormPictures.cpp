/*
 * Draws each tool-bar picture of the statistics window into a transparent StatPictureSize-square
 * pixmap with QPainter, and pairs a normal and a greyed pixmap in one icon. StatButtonPixmap
 * builds a Palette and greys it for the disabled variant. It then picks one case per StatPicture
 * and composes it from small helpers for tables, sigmas, centred text, vertical arrows, bar charts
 * and folded pages, plus shapes drawn in place. The helpers share only the painter passed in,
 * whose pen, brush and hints they change as they go.
 */
#include "StatFormPictures.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>

namespace druvik {

namespace {

struct Palette {
    QColor blue{0, 0, 192};
    QColor lightBlue{160, 192, 255};
    QColor red{224, 0, 0};
    QColor green{0, 128, 0};
    QColor darkGreen{0, 96, 0};
    QColor white{255, 255, 255};
    QColor grey{128, 128, 128};
    QColor black{0, 0, 0};

    // Maps each entry except white to one mid grey, while lightBlue and grey become lighter greys,
    // so head rows and ruled lines still stand apart in the disabled picture.
    void Grey()
    {
        blue = red = green = darkGreen = black = QColor(128, 128, 128);
        lightBlue = QColor(208, 208, 208);
        grey = QColor(160, 160, 160);
    }
};

// A small table: a head row and a grid of cells.
void Table(QPainter& p, const Palette& c, QRect r)
{
    // The head row is the top 3 pixels. The outline is pulled in by one pixel on the right and
    // bottom because a 1-pixel pen's drawRect covers width+1 columns. For DelSel's QRect(2, 3, 16,
    // 14), the rows fall at y 6, 10 and 14 and the column lines at x 7 and 12.
    p.fillRect(r, c.white);
    p.fillRect(QRect(r.left(), r.top(), r.width(), 3), c.lightBlue);
    p.setPen(QPen(c.blue, 1));
    p.drawRect(r.adjusted(0, 0, -1, -1));
    for (int y = r.top() + 3; y < r.bottom(); y += 4)
        p.drawLine(r.left(), y, r.right(), y);
    const int x = r.left() + r.width() / 3;
    p.drawLine(x, r.top(), x, r.bottom());
    const int x2 = r.left() + 2 * r.width() / 3;
    p.drawLine(x2, r.top(), x2, r.bottom());
}

// A capital sigma in the rectangle.
void Sigma(QPainter& p, const QColor& color, QRect r, int width)
{
    QPen pen(color, width);
    // Mitre joins keep the sigma's corners sharp, and flat caps end the two short end strokes at
    // their points rather than past them.
    pen.setJoinStyle(Qt::MiterJoin);
    pen.setCapStyle(Qt::FlatCap);
    p.setPen(pen);
    const QPoint pts[] = {
        {r.right(), r.top() + 2}, {r.right(), r.top()},         {r.left(), r.top()},
        {r.left() + r.width() / 2, r.top() + r.height() / 2}, {r.left(), r.bottom()},
        {r.right(), r.bottom()}, {r.right(), r.bottom() - 2},
    };
    p.drawPolyline(pts, 7);
}

void Text(QPainter& p, const QColor& color, QRect r, const QString& text, int pixelSize, bool bold,
          const char* family = "DejaVu Sans")
{
    QFont f(QString::fromLatin1(family));
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    f.setStyleStrategy(QFont::PreferAntialias);
    p.setFont(f);
    p.setPen(color);
    p.drawText(r, Qt::AlignCenter, text);
}

// An arrow along x from y0 to y1 (pointing to y1).
void VArrow(QPainter& p, const QColor& color, int x, int y0, int y1)
{
    p.setPen(QPen(color, 2, Qt::SolidLine, Qt::FlatCap));
    // The shaft stops 2 pixels short of y1 so that its flat end lies under the head, whose base
    // sits 4 pixels back from the tip at y1. MinSel's call from 10 to 19 gives a shaft down to 17
    // and a head at (7,15), (14,15), (10,19).
    p.drawLine(x, y0, x, y1 + (y1 > y0 ? -2 : 2));
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    const int d = y1 > y0 ? -4 : 4;
    const QPoint head[] = {{x - 3, y1 + d}, {x + 4, y1 + d}, {x, y1}};
    p.drawPolygon(head, 3);
    // The pen is left at NoPen, so a caller drawing lines afterwards must set a pen again.
    p.setBrush(Qt::NoBrush);
}

void Bars(QPainter& p, const Palette& c, int bottom, std::initializer_list<int> heights)
{
    // Bars are 3 pixels wide on a 4-pixel step from x 2, and each ends on row bottom: a bar of
    // height 15 at bottom 17 fills rows 3 to 17. The black base line goes one row below.
    int x = 2;
    for (int h : heights) {
        p.fillRect(QRect(x, bottom - h + 1, 3, h), c.blue);
        x += 4;
    }
    p.fillRect(QRect(1, bottom + 1, 18, 1), c.black);
}

// A page with a folded corner.
void Page(QPainter& p, const QColor& border, const QColor& fill, QRect r)
{
    const QPoint pts[] = {{r.left(), r.top()},
                          {r.right() - 4, r.top()},
                          {r.right(), r.top() + 4},
                          {r.right(), r.bottom()},
                          {r.left(), r.bottom()}};
    p.setPen(QPen(border, 1));
    p.setBrush(fill);
    p.drawPolygon(pts, 5);
    p.setBrush(Qt::NoBrush);
    p.drawLine(r.right() - 4, r.top(), r.right() - 4, r.top() + 4);
    p.drawLine(r.right() - 4, r.top() + 4, r.right(), r.top() + 4);
}

} // namespace

QPixmap StatButtonPixmap(StatPicture which, bool greyed)
{
    Palette c;
    if (greyed)
        c.Grey();
    QPixmap pm(StatPictureSize, StatPictureSize);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    // There is no default branch, so a value outside the enum leaves the pixmap transparent.
    switch (which) {
    case StatPicture::DelSel:
        Table(p, c, QRect(2, 3, 16, 14));
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(c.red, 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(3, 3.5), QPointF(17, 16.5));
        p.drawLine(QPointF(17, 3.5), QPointF(3, 16.5));
        break;
    case StatPicture::AddSel:
        Table(p, c, QRect(1, 2, 14, 13));
        // The white strokes reach one pixel further left and up than the red ones, leaving a white
        // edge that parts the plus from the table under it.
        p.fillRect(QRect(11, 14, 8, 2), c.white);
        p.fillRect(QRect(14, 11, 2, 8), c.white);
        p.fillRect(QRect(12, 14, 7, 3), c.red);
        p.fillRect(QRect(14, 12, 3, 7), c.red);
        break;
    case StatPicture::MeanSel:
        Sigma(p, c.blue, QRect(2, 1, 8, 9), 2);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(c.red, 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(4, 18), QPointF(16, 2));
        // Only the slash is antialiased; the sigma before it and the letter after it are drawn
        // with the hint off.
        p.setRenderHint(QPainter::Antialiasing, false);
        Text(p, c.blue, QRect(9, 8, 11, 12), QStringLiteral("n"), 12, true);
        break;
    case StatPicture::SumSel:
        Sigma(p, c.blue, QRect(4, 2, 12, 15), 3);
        break;
    case StatPicture::MinSel:
        Text(p, c.blue, QRect(0, 0, 20, 10), QStringLiteral("MIN"), 8, true);
        VArrow(p, c.red, 10, 10, 19);
        break;
    case StatPicture::MaxSel:
        Text(p, c.blue, QRect(0, 10, 20, 10), QStringLiteral("MAX"), 8, true);
        VArrow(p, c.red, 10, 10, 0);
        break;
    case StatPicture::FSel:
        Text(p, c.blue, QRect(0, 0, 20, 20), QStringLiteral("F"), 17, true, "DejaVu Serif");
        break;
    case StatPicture::Group:
        Bars(p, c, 17, {5, 10, 15, 11, 6});
        break;
    case StatPicture::CalcStat: {
        Bars(p, c, 17, {3, 8, 11, 7, 3});
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath bell;
        bell.moveTo(1, 17);
        bell.cubicTo(6, 17, 7, 2, 10, 2);
        bell.cubicTo(13, 2, 14, 17, 19, 17);
        p.setPen(QPen(c.red, 1.6));
        p.drawPath(bell);
        break;
    }
    case StatPicture::ToExcel: {
        const QRect r(2, 2, 16, 16);
        p.fillRect(r, c.green);
        // The inset leaves a 4-pixel green head strip and a 2-pixel green frame. The white area
        // spans columns 4 to 15 and rows 6 to 15, ruled at y 9, 12 and 15 and at x 9.
        p.fillRect(r.adjusted(2, 4, -2, -2), c.white);
        p.setPen(c.green);
        for (int y = 9; y < 16; y += 3)
            p.drawLine(4, y, 15, y);
        p.drawLine(9, 6, 9, 15);
        p.setPen(c.white);
        p.drawLine(4, 3, 8, 3);
        break;
    }
    case StatPicture::ToWord: {
        Page(p, c.blue, c.white, QRect(3, 1, 14, 17));
        p.setPen(QPen(c.lightBlue, 1));
        for (int y = 12; y <= 16; y += 2)
            p.drawLine(5, y, 15, y);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(c.blue, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const QPointF w[] = {{5, 4}, {7, 10}, {9.5, 5.5}, {12, 10}, {14, 4}};
        p.drawPolyline(w, 5);
        break;
    }
    case StatPicture::SaveResults: {
        // The diskette, low right: body, shutter with its slot, label.
        const QColor body = greyed ? c.grey : QColor(0, 0, 128);
        p.fillRect(QRect(6, 6, 14, 14), body);
        p.fillRect(QRect(9, 6, 8, 5), greyed ? QColor(208, 208, 208) : QColor(192, 192, 192));
        p.fillRect(QRect(14, 7, 2, 3), body);
        p.fillRect(QRect(8, 13, 10, 7), c.white);
        // The page, up left.
        Page(p, c.black, c.white, QRect(0, 0, 8, 10));
        p.setPen(c.grey);
        p.drawLine(2, 4, 5, 4);
        p.drawLine(2, 6, 6, 6);
        // The red arrow from the page into the diskette's label.
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(c.red, 2, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(QPointF(5, 8), QPointF(10, 13));
        p.setPen(Qt::NoPen);
        p.setBrush(c.red);
        // The head's tip at (14, 17) lands inside the white label, which spans columns 8 to 17 and
        // rows 13 to 19.
        const QPointF head[] = {{14, 17}, {7.5, 14.5}, {11.5, 10.5}};
        p.drawPolygon(head, 3);
        break;
    }
    }
    return pm;
}

QIcon StatButtonIcon(StatPicture which)
{
    QIcon icon;
    // Giving the Disabled mode its own pixmap makes Qt show the greyed drawing instead of deriving
    // one from the normal pixmap.
    icon.addPixmap(StatButtonPixmap(which), QIcon::Normal);
    icon.addPixmap(StatButtonPixmap(which, true), QIcon::Disabled);
    return icon;
}

} // namespace druvik
