#pragma once
// The stamp that a saved picture can carry at its lower left corner: the scale bar,
// the date and the file name.
#include <QImage>
#include <QString>

namespace druvik {

// A copy of Picture with the stamp drawn in, placed by the picture's own height h:
// the 200 x 20 scale bar at (0, h - 20), the date at (220, h - 17) and the file name
// at (300, h - 17), in black "Times New Roman" of 10 points (13 pixels) on white,
// so the texts read on any picture. Picture itself is left as it is.
QImage StampedPicture(const QImage& Picture, const QImage& ScaleBar, const QString& Date,
                      const QString& FileName);

} // namespace druvik
