#pragma once
// The distribution chart: the integral distribution (cumulative percent) above the
// differential one (percent per micrometre) on a 600 x 350 picture, with frames,
// titles, labelled ticks, optional histogram bars and optional law curves.
#include "statistics/Fits.h"
#include "statistics/Laws.h"

class QImage;

namespace druvik {

constexpr int ChartWidth = 600;
constexpr int ChartHeight = 350;

// Holds a bar or curve height within 0..130 pixels (anything not at least 0 gives 0).
void ClampBar(Real48& H);

// Draws on Canvas, a 600 x 350 picture in Format_RGB32. Sample holds the classes
// (upper bounds and counts), Y the cumulative fractions, D the class densities;
// PDF and CDF are the chart law's two forms with its parameters P1 and P2.
// Catches nothing: an arithmetic failure throws a MathError and leaves what was
// drawn so far.
void DrawDistribution(QImage& Canvas, const TSizeSample& Sample, const RealArray& Y, const RealArray& D,
                      TDistribFunc PDF, TDistribFunc CDF, Real48 P1, Real48 P2, bool ShowBars,
                      bool ShowCurves);

} // namespace druvik
