#pragma once
// The grey of a colour and of a whole picture: 0.3 red, 0.59 green, 0.11 blue,
// computed in extended precision and rounded half to even.
#include "core/Colors.h"
#include "image/Progress.h"

#include <QImage>

namespace druvik {

// The grey TColor (all three channels g) of one colour.
TColor ColorToGray(TColor Color);

// Replaces the picture by its grey version; ProgressBar (may be null) goes to
// Round(x * 100 / W) after each column x.
void PictureToGray(QImage& Picture, ProgressReport* ProgressBar);

} // namespace druvik
