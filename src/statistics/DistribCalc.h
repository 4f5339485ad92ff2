#pragma once
// The distribution calculation of a sample: weights, cumulative fractions and
// densities of its classes, the four law fits, the best law, the report lines and
// the chart of the chart law. No window code: the statistics window shows the
// messages, appends the lines and the picture to its log.
#include "statistics/Fits.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <array>

namespace druvik {

// The messages of the calculation.
extern const char* const NoDataText;       // the sample is empty
extern const char* const CannotFinishText; // the calculation or the chart failed

struct DistribResult {
    // The sample as the calculation used it (zero counts at both ends removed).
    TSizeSample Sample;
    RealArray W{}, Y{}, D{};
    // Per law 1..4 (index 0 unused): parameters and error as the fit left them,
    // and whether the fit ran to its end.
    std::array<Real48, 5> P1{}, P2{}, Q{};
    std::array<bool, 5> Fitted{};
    int Best = 0; // 0 when no law was chosen

    // An arithmetic failure stopped the calculation before the best law was chosen.
    bool CalcFailed = false;
    // The report, one entry per line of the log.
    QStringList Lines;
    // The chart law after this calculation: "Авто" (0) becomes the best law.
    int RasprLaw = 0;
    // The chart could not be drawn; otherwise Chart holds the 600 x 350 picture.
    bool ChartFailed = false;
    QImage Chart;
};

// The law with the strictly smallest error below 1e34, the lower number on a tie;
// 0 when none is below it.
int BestLaw(const std::array<Real48, 5>& Q);

// Entry i of Sample is a class with upper bound Values[i] holding Counts[i]
// particles; ByVolume weights each class by its particles' volume. RasprLaw is the
// chart law in force (0 "Авто", 1..4 a law, anything else none); ShowBars and
// ShowCurves are the chart options.
DistribResult CalcDistribution(const TSizeSample& Sample, bool ByVolume, int RasprLaw, bool ShowBars,
                               bool ShowCurves);

} // namespace druvik
