#pragma once
// The pixel work of the analysis by shades: marking the pixels of a picked shade,
// and the black-and-white picture of the marked pixels that the binary analysis
// then traces (TPictures::AnalyzeBinary).
#include "core/Colors.h"

#include <QImage>

namespace druvik {

// The colour of a marked pixel: pure blue. A pixel counts as marked exactly when
// it has this colour, whether marked or blue from the start.
constexpr TColor MarkColor = clBlue;

// Every pixel whose red, green and blue each differ from Shade's by at most
// Tolerance (0 to 255) takes MarkColor.
void MarkShadePixels(QImage& Picture, TColor Shade, int Tolerance);

// A white picture of Picture's size whose pixels are black where Picture's are
// marked, from column 2 and row 2 on: the two leftmost columns and the two top
// rows stay white.
QImage MarkedParticles(const QImage& Picture);

} // namespace druvik
