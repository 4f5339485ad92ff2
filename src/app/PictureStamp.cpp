#include "PictureStamp.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

namespace druvik {

namespace {

// Text with its top-left corner at (x, y), over a white box of its own extent.
void DrawLabel(QPainter& painter, int x, int y, const QString& text)
{
    if (text.isEmpty())
        return;
    const QFontMetrics metrics(painter.font());
    const QRect box(x, y, metrics.horizontalAdvance(text), metrics.height());
    painter.fillRect(box, Qt::white);
    painter.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
}

} // namespace

QImage StampedPicture(const QImage& Picture, const QImage& ScaleBar, const QString& Date,
                      const QString& FileName)
{
    QImage out = Picture.convertToFormat(QImage::Format_RGB32);
    if (out.isNull())
        return out;
    const int h = out.height();
    QPainter painter(&out);
    painter.drawImage(QPoint(0, h - 20), ScaleBar);

    // 10 points on the 96-dpi screen the stamp was laid out for, whatever the
    // resolution recorded in the picture file.
    QFont font(QStringLiteral("Times New Roman"));
    font.setPixelSize(13);
    painter.setFont(font);
    painter.setPen(Qt::black);
    DrawLabel(painter, 220, h - 17, Date);
    DrawLabel(painter, 300, h - 17, FileName);
    painter.end();
    return out;
}

} // namespace druvik
