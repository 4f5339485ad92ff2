/*
 * Evaluates the particle-size laws from their two parameters and a size, each formula built from
 * the checked arithmetic helpers. The two normal laws share NormalIntegralApprox: the normal one
 * applies it to (d − d50)/S and the log-normal one to (ln d − ln d50)/ln S.
 */
#include "Laws.h"

#include "core/CheckedMath.h"

#include <cmath>

namespace druvik {

namespace {

constexpr long double Goden = 0.8L;
constexpr long double NormPi = 6.28L;     // the normal density's constant
constexpr long double LogNormPi = 6.2832L; // the log-normal density's constant

} // namespace

long double NormalIntegralApprox(Real48 z)
{
    constexpr long double d1 = 0.049867347L, d2 = 0.021141006L, d3 = 0.003277626L,
                          d4 = 0.000038004L, d5 = 0.000048891L, d6 = 0.000005383L;
    // The tail is computed for |z| and mirrored by sign: for z = 0, s = 0, p = 1, Ln(p) = 0 and q
    // = 0.5, so the result is 0.5.
    const long double t = std::fabs(static_cast<long double>(z));
    long double s = Mul(t, d6);
    s = Mul(t, Add(d5, s));
    s = Mul(t, Add(d4, s));
    s = Mul(t, Add(d3, s));
    s = Mul(t, Add(d2, s));
    s = Mul(t, Add(d1, s));
    const Real48 p = Add(1.0L, s);
    // p raised to −16, taken as Exp(−16·Ln p), then halved.
    const long double q = Mul(0.5L, Exp(Mul(-16.0L, Ln(p)))); // the upper tail
    return z >= 0 ? Sub(1.0L, q) : q;
}

Real48 GodenIntegral(Real48 l, Real48 a, Real48 d)
{
    // Goden·(d/a)^l, with the power taken as Exp(l·Ln(d/a)), so d/a must be positive for the
    // logarithm.
    return Mul(Goden, Exp(Mul(l, Ln(Div(d, a)))));
}

Real48 GodenDifferential(Real48 l, Real48 a, Real48 d)
{
    const long double al = PowerExpLn(a, l);
    const long double coefficient = Div(Mul(Goden, l), al);
    return Mul(coefficient, PowerExpLn(d, Sub(l, 1.0L)));
}

Real48 RosinIntegral(Real48 a, Real48 b, Real48 d)
{
    const long double u = Exp(Mul(a, Ln(Div(d, b))));
    return Sub(1.0L, Exp(-u));
}

Real48 RosinDifferential(Real48 a, Real48 b, Real48 d)
{
    const Real48 u = Exp(Mul(a, Ln(Div(d, b))));
    return Mul(Mul(Div(a, d), u), Exp(-static_cast<long double>(u)));
}

Real48 NormIntegral(Real48 S, Real48 d50, Real48 d)
{
    const Real48 z = Div(Sub(d, d50), S);
    return NormalIntegralApprox(z);
}

Real48 NormDifferential(Real48 S, Real48 d50, Real48 d)
{
    const long double k = Div(1.0L, Mul(Sqrt(NormPi), S));
    const long double e = Sub(d, d50);
    const long double s = S;
    return Mul(k, Exp(-Div(Mul(e, e), Mul(2.0L, Mul(s, s)))));
}

Real48 LogNormIntegral(Real48 lnS, Real48 lnD50, Real48 d)
{
    const Real48 z = Div(Sub(Ln(d), lnD50), lnS);
    return NormalIntegralApprox(z);
}

Real48 LogNormDifferential(Real48 lnS, Real48 lnD50, Real48 d)
{
    const Real48 k = Div(1.0L, Mul(Sqrt(LogNormPi), lnS));
    const long double e = Sub(Ln(d), lnD50);
    const long double s = lnS;
    // The log-normal density is the normal one in ln d, divided by d.
    return Mul(Div(k, d), Exp(-Div(Mul(e, e), Mul(2.0L, Mul(s, s)))));
}

Real48 GodenMedian(Real48 l, Real48 a)
{
    const long double al = PowerExpLn(a, l);
    // m is the log of the size solving Goden·(d/a)^l = 0.5, that is ln(0.5·a^l/Goden)/l.
    const Real48 m = Div(Ln(Div(Mul(0.5L, al), Goden)), l);
    return Exp(m);
}

Real48 RosinMedian(Real48 a, Real48 b)
{
    const long double ba = PowerExpLn(b, a);
    // In the same way, m = ln(−b^a·ln 0.5)/a solves 1 − exp(−(d/b)^a) = 0.5.
    const Real48 m = Div(Ln(Mul(-ba, Ln(0.5L))), a);
    return Exp(m);
}

} // namespace druvik
