#include "Fits.h"

#include "Laws.h"
#include "core/CheckedMath.h"

#include <cmath>

namespace druvik {

namespace {

// a - b, or 0 when the difference is no more than what the six-byte rounding of
// the sums behind a and b can produce. Each of the n stores of a running sum errs
// by at most 2^-40 of it, so the difference of n * sum-of-products and
// sum * sum of n entries carries an error of a few n * 2^-40 of its operands.
// A regression over one entry, or over equal abscissae, thus meets a zero
// denominator instead of one made of rounding noise.
long double Spread(long double a, long double b, int n)
{
    const long double d = Sub(a, b);
    const long double noise = 4.0L * n * std::ldexp(1.0L, -40) * (std::fabs(a) + std::fabs(b));
    return std::fabs(d) <= noise ? 0.0L : d;
}

struct LineSums {
    Real48 x, xx, z, xz;
    void Add(Real48 xi, Real48 zi)
    {
        x = druvik::Add(x, xi);
        xx = druvik::Add(xx, Mul(xi, xi));
        z = druvik::Add(z, zi);
        xz = druvik::Add(xz, Mul(xi, zi));
    }
};

// Least-squares slope of z on x.
long double Slope(const LineSums& s, int n)
{
    const long double num = Sub(Mul(n, s.xz), Mul(s.x, s.z));
    const long double den = Spread(Mul(n, s.xx), Mul(s.x, s.x), n);
    return Div(num, den);
}

long double Intercept(const LineSums& s, Real48 slope, int n)
{
    return Div(Sub(s.z, Mul(slope, s.x)), n);
}

void ErrorSum(const TSizeSample& Sample, const RealArray& Y, TDistribFunc integral, Real48 P1, Real48 P2,
              Real48& Q)
{
    Q = 0;
    for (int i = 1; i <= Sample.Count; ++i) {
        const long double e = Sub(Y[i], integral(P1, P2, Sample.Values[i]));
        Q = Add(Q, Mul(e, e));
    }
}

} // namespace

void FitGoden(const TSizeSample& Sample, const RealArray& Y, Real48& P1, Real48& P2, Real48& Q)
{
    const int n = Sample.Count;
    LineSums s;
    for (int i = 1; i <= n; ++i) {
        const Real48 x = Ln(Sample.Values[i]);
        const Real48 z = Ln(Y[i]);
        s.Add(x, z);
    }
    P1 = Slope(s, n);
    const long double c = Intercept(s, P1, n);
    P2 = Exp(Mul(Ln(Div(0.8L, Exp(c))), Div(1.0L, P1)));
    ErrorSum(Sample, Y, GodenIntegral, P1, P2, Q);
}

void FitRosin(const TSizeSample& Sample, const RealArray& Y, Real48& P1, Real48& P2, Real48& Q)
{
    const int n = Sample.Count;
    LineSums s;
    for (int i = 1; i <= n; ++i) {
        const Real48 x = Ln(Sample.Values[i]);
        const Real48 z = Ln(-Ln(Sub(1.0L, Y[i])));
        s.Add(x, z);
    }
    P1 = Slope(s, n);
    const long double c = Intercept(s, P1, n);
    P2 = Exp(Div(c, -static_cast<long double>(P1)));
    ErrorSum(Sample, Y, RosinIntegral, P1, P2, Q);
}

void FitNorm(const TSizeSample& Sample, const RealArray& Y, Real48& P1, Real48& P2, Real48& Q)
{
    const int n = Sample.Count;
    P2 = 0;
    for (int i = 1; i <= n; ++i)
        P2 = Add(P2, Sample.Values[i]);
    P2 = Div(P2, n);

    P1 = 0;
    long long T = 0;
    bool allEqual = true;
    for (int i = 1; i <= n; ++i) {
        const long double e = Sub(Sample.Values[i], P2);
        P1 = Add(P1, Mul(Mul(e, e), Sample.Counts[i]));
        T += Sample.Counts[i];
        allEqual = allEqual && Sample.Values[i] == Sample.Values[1];
    }
    // Equal sizes have no spread, whatever the rounding of their mean left over.
    if (allEqual)
        P1 = 0;
    P1 = Sqrt(Div(Mul(P1, Div(n, static_cast<long double>(n - 1))), static_cast<long double>(T)));
    ErrorSum(Sample, Y, NormIntegral, P1, P2, Q);
}

std::vector<Real48> ProbitPoints(int n, const RealArray& Y, std::vector<int>* steps)
{
    const Real48 h0 = Div(2.0L, n);
    Real48 F = 0.00001L;
    Real48 z = -4.99L;
    const Real48 g = Div(1.0L, Sqrt(6.2832L));
    constexpr long double tolerance = 0.001L;

    std::vector<Real48> points;
    points.reserve(n);
    if (steps)
        steps->assign(n, 0);
    for (int i = 1; i <= n; ++i) {
        Real48 h = h0;
        bool turned = false;
        int k = 0;
        for (; k < 50; ++k) {
            if (std::fabs(Sub(F, Y[i])) < tolerance)
                break;
            if (F > Y[i]) {
                h = Div(-std::fabs(static_cast<long double>(h)), 2.0L);
                turned = true;
            } else if (turned) {
                h = Div(std::fabs(static_cast<long double>(h)), 2.0L);
            }
            z = Add(z, h);
            const long double mid = Sub(z, Div(h, 2.0L));
            F = Add(F, Mul(Mul(g, h), Exp(-Div(Mul(mid, mid), 2.0L))));
        }
        if (steps)
            (*steps)[i - 1] = k;
        points.push_back(z);
    }
    return points;
}

void FitLogNorm(const TSizeSample& Sample, const RealArray& Y, Real48& P1, Real48& P2, Real48& Q)
{
    const int n = Sample.Count;
    const std::vector<Real48> z = ProbitPoints(n, Y);
    LineSums s;
    for (int i = 1; i <= n; ++i)
        s.Add(Ln(Sample.Values[i]), z[i - 1]);
    // The reciprocal of the slope of z on x; both differences vanish, up to the
    // rounding of the sums, for one entry or equal sizes.
    const long double spread = Spread(Mul(n, s.xx), Mul(s.x, s.x), n);
    const long double cross = Spread(Mul(n, s.xz), Mul(s.x, s.z), n);
    P1 = Div(spread, cross);
    P2 = Div(Sub(s.x, Mul(P1, s.z)), n);
    ErrorSum(Sample, Y, LogNormIntegral, P1, P2, Q);
}

} // namespace druvik
