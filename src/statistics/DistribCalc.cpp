/*
 * Runs the distribution calculation in three stages, which CalcDistribution calls in order on one
 * result. Calculate trims the sample, derives weights, cumulative fractions and densities, and
 * runs the four fits. Report turns the fitted parameters into log lines. Chart draws the chart
 * law. A MathError from the calculation or the chart is caught and only recorded as a flag, so
 * Report still runs after a failed calculation. The tables for titles, fits and law forms are
 * indexed by law number 1..4, with index 0 unused.
 */
#include "DistribCalc.h"

#include "Chart.h"
#include "Laws.h"
#include "core/CheckedMath.h"
#include "core/FpErrors.h"
#include "core/NumberText.h"

#include <memory>

namespace druvik {

const char* const NoDataText = "Нет данных";
const char* const CannotFinishText = "Невозможно закончить расчет";

namespace {

// Class bounds that do not ascend give classes of no or negative width.
class ClassBoundsError : public MathError {
public:
    ClassBoundsError() : MathError("Class bounds are not ascending") {}
};

struct LawTexts {
    const char* title;
    const char* formula;
    const char* p1;
    const char* p2;
};

const LawTexts Laws[5] = {
    {nullptr, nullptr, nullptr, nullptr},
    {"Паpаметpы pаспpеделения по фоpмуле Годена",
     "P(d)=0.8*l/a^l*d^(l-1)", "l=", "a="},
    {"Паpаметpы pаспpеделения по фоpмуле Розина-Раммлеpа",
     "P(d)=a/d*(d/b)^a*exp(-(d/b)^a);", "a=", "b="},
    {"Паpаметpы pаспpеделения по Hоpмальному закону",
     "P(d)=1/(Sqr(2*Pi)*S)*exp(-(d-d50)^2/(2*S^2))", "S=", "d50="},
    {"Паpаметpы pаспpеделения по Логаpифмически Hоpмальному закону",
     "P(d)=1/(Sqr(2*Pi)*d*ln(S))*exp(-(ln(d)-ln(d50))^2/(2*(ln(S))^2))", "ln(S)=", "ln(d50)="},
};

const char* const Verdicts[5] = {
    nullptr,
    "Данные описываются фоpмулой Годена",
    "Данные описываются фоpмулой Розина-Раммлеpа",
    "Данные описываются Ноpмальным законом",
    "Данные описываются Логаpифмически ноpмальным законом",
};

const char* const CurveLine = "дифференциальная кривая описывается формулой";
const char* const Median = "Медианный диаметр d50=";
const char* const Microns = " мкм";
const char* const Error = "Интегральная оценка погрешности Q=";
// Where a law could not be fitted, or its median not computed from its parameters.
const char* const NotFitted = "Параметры распределения не найдены";
const char* const NoMedian = "Медианный диаметр d50 не определен";

using Fit = void (*)(const TSizeSample&, const RealArray&, Real48&, Real48&, Real48&);
const Fit Fits[5] = {nullptr, FitGoden, FitRosin, FitNorm, FitLogNorm};
const TDistribFunc Differential[5] = {nullptr, GodenDifferential, RosinDifferential, NormDifferential,
                                       LogNormDifferential};
const TDistribFunc Integral[5] = {nullptr, GodenIntegral, RosinIntegral, NormIntegral, LogNormIntegral};

QString F(long double value)
{
    return QString::fromStdString(FormatFixed(value, 3, 3));
}

QString U(const char* text)
{
    return QString::fromUtf8(text);
}

// Removes the classes without particles at both ends.
void Trim(TSizeSample& s)
{
    // Empty classes go from the end first, then from the front by shifting every entry down one
    // place: counts 0,0,3,5,0 become 3,5 with Count 2.
    while (s.Count > 0 && s.Counts[s.Count] == 0)
        --s.Count;
    while (s.Count > 0 && s.Counts[1] == 0) {
        for (int i = 2; i <= s.Count; ++i) {
            s.Values[i - 1] = s.Values[i];
            s.Counts[i - 1] = s.Counts[i];
        }
        --s.Count;
    }
}

// The lower bound of the first class; with one class it starts at 0.
Real48 FirstLowerBound(const TSizeSample& s)
{
    if (s.Count < 2)
        return 0;
    const Real48 lower = Sub(Mul(2, s.Values[1]), s.Values[2]);
    return lower > 0 ? lower : Real48();
}

void Calculate(DistribResult& r, bool byVolume)
{
    TSizeSample& s = r.Sample;
    Trim(s);
    const int n = s.Count;

    Real48 T = 0;
    for (int i = 1; i <= n; ++i) {
        if (byVolume) {
            // The volume of a sphere of the class's size, with pi taken as 3.14.
            const long double v = s.Values[i];
            // Weight is pi/6 * d^3 * count with pi as 3.14: size 2 and 10 particles give about
            // 41.87.
            r.W[i] = Mul(Mul(Mul(Mul(v, 3.14L / 6.0L), v), v), s.Counts[i]);
        } else {
            r.W[i] = s.Counts[i];
        }
        T = Add(T, r.W[i]);
    }

    Real48 L = FirstLowerBound(s);
    Real48 C = 0;
    for (int i = 1; i <= n; ++i) {
        C = Add(C, r.W[i]);
        // Y is the running fraction of the total weight; D divides a class's weight by its width
        // times the total, giving the fraction per unit size.
        r.Y[i] = Div(C, T);
        const long double width = Sub(s.Values[i], L);
        if (width <= 0)
            throw ClassBoundsError();
        r.D[i] = Div(r.W[i], Mul(width, T));
        L = s.Values[i];
    }
    if (n > 0)
        r.Y[n] = 0.9999L;

    for (int k = 1; k <= 4; ++k) {
        Fits[k](s, r.Y, r.P1[k], r.P2[k], r.Q[k]);
        // The flag is set only after a fit returns, so a throwing fit leaves its own law and every
        // later law marked unfitted.
        r.Fitted[k] = true;
    }

    // Reached only when all four fits finished; after a throw CalcDistribution sets Best to 0
    // itself.
    r.Best = BestLaw(r.Q);
}

QString MedianLine(int law, Real48 P1, Real48 P2)
{
    try {
        long double median = 0;
        switch (law) {
        case 1: median = GodenMedian(P1, P2); break;
        case 2: median = RosinMedian(P1, P2); break;
        // The normal law's second parameter is d50 itself; the log-normal one holds ln d50, hence
        // the exponential.
        case 3: median = P2; break;
        default: median = Exp(P2); break; // in extended precision, not stored
        }
        return U(Median) + F(median) + U(Microns);
    } catch (const MathError&) {
        return U(NoMedian);
    }
}

void Report(DistribResult& r)
{
    for (int k = 1; k <= 4; ++k) {
        if (k > 1)
            r.Lines << QString();
        r.Lines << U(Laws[k].title) << U(CurveLine) << U(Laws[k].formula);
        if (!r.Fitted[k]) {
            r.Lines << U(NotFitted);
            continue;
        }
        r.Lines << U(Laws[k].p1) + F(r.P1[k]) << U(Laws[k].p2) + F(r.P2[k]) << MedianLine(k, r.P1[k], r.P2[k])
                << U(Error) + F(r.Q[k]);
    }
    if (r.Best != 0)
        r.Lines << U(Verdicts[r.Best]);
}

void Chart(DistribResult& r, bool showBars, bool showCurves)
{
    const int law = r.RasprLaw;
    // A law that was not fitted in this run has no parameters to draw.
    if (law < 1 || law > 4 || !r.Fitted[law]) {
        r.ChartFailed = true;
        return;
    }
    QImage image(ChartWidth, ChartHeight, QImage::Format_RGB32);
    try {
        DrawDistribution(image, r.Sample, r.Y, r.D, Differential[law], Integral[law], r.P1[law], r.P2[law],
                         showBars, showCurves);
    } catch (const MathError&) {
        r.ChartFailed = true;
        return;
    }
    r.Chart = image;
}

} // namespace

int BestLaw(const std::array<Real48, 5>& Q)
{
    int best = 0;
    Real48 Qmin = 1e34L;
    for (int k = 1; k <= 4; ++k) {
        if (Q[k] < Qmin) {
            best = k;
            Qmin = Q[k];
        }
    }
    return best;
}

DistribResult CalcDistribution(const TSizeSample& Sample, bool ByVolume, int RasprLaw, bool ShowBars,
                               bool ShowCurves)
{
    DistribResult r;
    r.Sample = Sample;
    try {
        Calculate(r, ByVolume);
    } catch (const MathError&) {
        r.CalcFailed = true;
        r.Best = 0;
    }
    Report(r);
    // "Авто" resolves to the best law here, after Report, so the report lines do not depend on the
    // chart law.
    r.RasprLaw = RasprLaw == 0 ? r.Best : RasprLaw;
    Chart(r, ShowBars, ShowCurves);
    return r;
}

} // namespace druvik
