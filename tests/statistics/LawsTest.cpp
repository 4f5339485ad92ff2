/*
 * Tests the distribution laws, each a TDistribFunc taking two parameters and a size d, together
 * with the two medians and the normal integral approximation. Checks cover exact worked values, a
 * normal integral that rises monotonically within [0, 1], the error type raised where the
 * arithmetic fails, and agreement with reference points loaded from a JSON data file. Tolerances
 * combine an absolute bound with a relative bound for rounding to the six-byte result.
 */
#include "core/FpErrors.h"
#include "statistics/Laws.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cmath>

using namespace druvik;

namespace {

// Uses EXPECT because gtest's ASSERT needs a void function; if the file cannot be read, the object
// is empty and the size check in AgreeWithScipy fails.
QJsonObject LoadLaws()
{
    QFile file(test::DataPath(QStringLiteral("laws/laws.json")));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QJsonDocument::fromJson(file.readAll()).object();
}

// The six-byte result and its intermediate stores: a few units of 2^-40.
constexpr double StoreTolerance = 1e-11;
// Abramowitz and Stegun 26.2.19 approximates the normal integral within 1.5e-7.
constexpr double NormalIntegralError = 1.5e-7;

// Pairs a law's integral and density with the scale its reference density needs and the integral's
// absolute tolerance.
struct LawCase {
    const char* name;
    TDistribFunc integral;
    TDistribFunc differential;
    // The density constant in place of 2 pi, so the density differs from the exact one by this factor.
    double densityFactor;
    double integralTolerance; // absolute
};

} // namespace

TEST(Laws, WorkedValues)
{
    // With the size equal to the centre parameter, the normal integral is exactly 0.5 whatever the
    // first parameter; the log-normal one is 0.5 where ln d = 0, at d = 1.
    EXPECT_EQ(NormIntegral(1, 0, 0).value(), 0.5);
    EXPECT_EQ(NormIntegral(7.25, 3, 3).value(), 0.5);
    EXPECT_EQ(NormIntegral(-2, 3, 3).value(), 0.5);
    EXPECT_EQ(LogNormIntegral(0.3, 0, 1).value(), 0.5);
    EXPECT_EQ(LogNormIntegral(-4, 0, 1).value(), 0.5);
    EXPECT_NEAR(NormIntegral(1, 0, 2), 0.9772497, 1e-7);
    EXPECT_NEAR(NormIntegral(1, 0, -2), 0.0227503, 1e-7);
    EXPECT_NEAR(NormIntegral(1, 0, 2) + NormIntegral(1, 0, -2), 1.0, 1e-11);
    for (double l : {0.5, 1.0, 3.26})
        EXPECT_NEAR(GodenIntegral(l, 176, 176), 0.8, 1e-12) << l;
    for (double a : {0.5, 1.0, 3.26})
        EXPECT_NEAR(RosinIntegral(a, 176, 176), 1 - std::exp(-1.0), 1e-12) << a;
    EXPECT_NEAR(GodenIntegral(1, 1, 2), 1.6, 1e-12); // not clamped
    for (double d : {0.01, 1.0, 7.5, 300.0})
        EXPECT_NEAR(GodenDifferential(1, 2, d), 0.4, 1e-12) << d;
    EXPECT_NEAR(NormDifferential(1, 0, 0), 0.3990434, 1e-7);
    // Checked against 1 / sqrt(6.28): the density uses 6.28 in place of 2 pi, and the log-normal
    // one uses 6.2832.
    EXPECT_NEAR(NormDifferential(1, 0, 0), 1 / std::sqrt(6.28), 1e-12);
    EXPECT_NEAR(LogNormDifferential(1, 0, 1), 0.3989418, 1e-7);
    EXPECT_NEAR(LogNormDifferential(1, 0, 1), 1 / std::sqrt(6.2832), 1e-12);

    const Real48 goden = GodenMedian(3.26, 176);
    const Real48 rosin = RosinMedian(3.26, 176);
    EXPECT_NEAR(goden, 152.370, 5e-4);
    EXPECT_NEAR(rosin, 157.285, 5e-4);
    // Each median is checked by putting it back into its integral, which must give 0.5.
    EXPECT_NEAR(GodenIntegral(3.26, 176, goden), 0.5, 1e-11);
    EXPECT_NEAR(RosinIntegral(3.26, 176, rosin), 0.5, 1e-11);
}

TEST(Laws, NormalIntegralRisesFromZeroToOne)
{
    double previous = 0;
    // d runs from 10 - 800 * 0.025 = -10 to 30 in steps of 0.025; each value must be no lower than
    // the one before and must stay within [0, 1].
    for (int k = -800; k <= 800; ++k) {
        const double v = NormIntegral(2.5, 10, 10 + k * 0.025);
        EXPECT_GE(v, previous) << k;
        EXPECT_GE(v, 0);
        EXPECT_LE(v, 1);
        previous = v;
    }
    EXPECT_LT(NormIntegral(2.5, 10, -40), 1e-12);
    EXPECT_GT(NormIntegral(2.5, 10, 60), 1 - 1e-12);
}

TEST(Laws, FailWhereTheArithmeticFails)
{
    // A size of 0 divides by zero in the logarithm, even where the limit is finite.
    const TDistribFunc atZero[] = {GodenIntegral,     GodenDifferential,    RosinIntegral,
                                   RosinDifferential, LogNormIntegral,      LogNormDifferential};
    for (TDistribFunc f : atZero)
        EXPECT_THROW(f(2, 3, 0), ZeroDivideError);
    EXPECT_THROW(GodenMedian(0, 176), ZeroDivideError);
    EXPECT_THROW(RosinMedian(0, 176), ZeroDivideError);
    EXPECT_THROW(GodenMedian(3.26, 0), ZeroDivideError);
    EXPECT_THROW(RosinMedian(3.26, -1), InvalidOpError);
    // Sizes and scales of opposite signs: the logarithm of a negative number.
    EXPECT_THROW(GodenIntegral(2, 3, -1), InvalidOpError);
    EXPECT_THROW(RosinIntegral(2, -3, 1), InvalidOpError);
    EXPECT_THROW(GodenDifferential(2, -3, -1), InvalidOpError); // the scale must be positive
    EXPECT_THROW(LogNormIntegral(1, 0, -1), InvalidOpError);
    EXPECT_THROW(NormIntegral(0, 1, 2), ZeroDivideError);
    // With p1 = 0 the size equal to the centre gives 0 / 0 and an invalid operation; any other
    // size divides a nonzero number by zero.
    EXPECT_THROW(NormIntegral(0, 1, 1), InvalidOpError);
    EXPECT_THROW(NormDifferential(0, 1, 2), ZeroDivideError);
    EXPECT_THROW(LogNormIntegral(0, 0, 2), ZeroDivideError);
    EXPECT_THROW(LogNormDifferential(0, 0, 2), ZeroDivideError);
    // Overflow of the exponential, and of a six-byte result.
    EXPECT_THROW(GodenIntegral(20000, 1, 10), OverflowError);
    EXPECT_THROW(GodenIntegral(200, 1, 10), OverflowError);
    // Underflow is no error.
    EXPECT_EQ(RosinDifferential(2, 1, 1000).value(), 0.0);
}

TEST(Laws, AgreeWithScipy)
{
    const QJsonObject ref = LoadLaws();
    const LawCase cases[] = {
        {"goden", GodenIntegral, GodenDifferential, 1.0, StoreTolerance},
        {"rosin", RosinIntegral, RosinDifferential, 1.0, StoreTolerance},
        {"norm", NormIntegral, NormDifferential, std::sqrt(2 * M_PI / 6.28), NormalIntegralError},
        {"lognorm", LogNormIntegral, LogNormDifferential, std::sqrt(2 * M_PI / 6.2832), NormalIntegralError},
    };
    for (const LawCase& c : cases) {
        const QJsonArray points = ref.value(QLatin1String(c.name)).toArray();
        ASSERT_GE(points.size(), 10) << c.name;
        for (const auto& item : points) {
            const QJsonObject p = item.toObject();
            const double p1 = p["p1"].toDouble(), p2 = p["p2"].toDouble(), d = p["d"].toDouble();
            SCOPED_TRACE(testing::Message() << c.name << " " << p1 << " " << p2 << " " << d);
            const double integral = p["integral"].toDouble();
            // Absolute tolerance plus a relative part, so large integrals allow for the rounding
            // of the stored result.
            EXPECT_NEAR(c.integral(p1, p2, d), integral, c.integralTolerance + StoreTolerance * integral);
            // Scales the reference density by the factor, since the laws use a density constant
            // other than 2 pi.
            const double density = p["differential"].toDouble() * c.densityFactor;
            // The 1e-300 keeps the bound above zero when the reference density is 0.
            EXPECT_NEAR(c.differential(p1, p2, d), density, StoreTolerance * density + 1e-300);
        }
    }
    for (const auto& item : ref["phi"].toArray()) {
        const QJsonObject p = item.toObject();
        EXPECT_NEAR(NormalIntegralApprox(p["z"].toDouble()), p["value"].toDouble(), NormalIntegralError)
            << p["z"].toDouble();
    }
    for (const auto& item : ref["medians"].toArray()) {
        const QJsonObject p = item.toObject();
        const double p1 = p["p1"].toDouble(), p2 = p["p2"].toDouble();
        EXPECT_NEAR(GodenMedian(p1, p2), p["goden"].toDouble(), StoreTolerance * p["goden"].toDouble());
        EXPECT_NEAR(RosinMedian(p1, p2), p["rosin"].toDouble(), StoreTolerance * p["rosin"].toDouble());
    }
}
