/*
 * Tests four fitting routines, each of which takes a size sample and its cumulative fractions and
 * returns two parameters, P1 and P2, plus an error sum Q. Make builds each input with 1-based
 * arrays, and FitCases pairs each fit with its law's integral. The tests check four things: that
 * exact law values are fitted back, that the hand-worked normal moments and probit search come out
 * right, that results agree with reference values in laws/fits.json within stated tolerances, and
 * which error each degenerate input throws and what is already stored when it does.
 */
#include "core/FpErrors.h"
#include "statistics/Fits.h"
#include "statistics/Laws.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace druvik;

namespace {

// A sample together with the fraction of each size, y[i] belonging to sample.Values[i], both
// counted from index 1.
struct Input {
    TSizeSample sample;
    RealArray y{};
};

// Sizes and fractions are stored from index 1, Count is the number of sizes, and every count
// starts at 1 before the given counts overwrite from index 1. For example, Make({1,2,3}, {...},
// {2}) gives counts 2, 1, 1.
std::unique_ptr<Input> Make(std::initializer_list<double> sizes, std::initializer_list<double> fractions,
                            std::initializer_list<int> counts = {})
{
    auto in = std::make_unique<Input>();
    int i = 0;
    for (double d : sizes)
        in->sample.Values[++i] = d;
    in->sample.Count = static_cast<uint16_t>(i);
    i = 0;
    for (double y : fractions)
        in->y[++i] = y;
    for (i = 1; i <= in->sample.Count; ++i)
        in->sample.Counts[i] = 1;
    i = 0;
    for (int c : counts)
        in->sample.Counts[++i] = static_cast<uint16_t>(c);
    return in;
}

using Fit = void (*)(const TSizeSample&, const RealArray&, Real48&, Real48&, Real48&);

// The name is also the key of the law's results in the JSON cases; integral is the same law's
// cumulative function, used to make exact inputs and to check Q.
struct FitCase {
    const char* name;
    Fit fit;
    TDistribFunc integral;
};
// The order matters: FitExactLawsBack takes entries 0 and 1 as the Goden and Rosin fits.
const FitCase FitCases[] = {{"goden", FitGoden, GodenIntegral},
                         {"rosin", FitRosin, RosinIntegral},
                         {"norm", FitNorm, NormIntegral},
                         {"lognorm", FitLogNorm, LogNormIntegral}};

} // namespace

// Fractions are computed from the law itself at p1 and p2, so a correct fit must return those
// parameters with an error sum close to zero.
TEST(Fits, FitExactLawsBack)
{
    const double sizes[] = {30, 45, 61, 80, 97, 115, 130};
    for (const FitCase& c : {FitCases[0], FitCases[1]}) {
        const double p1 = c.fit == FitGoden ? 2.2 : 1.6, p2 = 150;
        auto in = std::make_unique<Input>();
        in->sample.Count = 7;
        for (int i = 1; i <= 7; ++i) {
            in->sample.Values[i] = sizes[i - 1];
            in->y[i] = c.integral(p1, p2, sizes[i - 1]);
            // Fractions near 0 or 1 are kept out, since 0 and 1 make the linearised fits divide by
            // zero, as the last test shows.
            ASSERT_GT(in->y[i], 0.01);
            ASSERT_LT(in->y[i], 0.99);
        }
        Real48 P1, P2, Q;
        c.fit(in->sample, in->y, P1, P2, Q);
        EXPECT_NEAR(P1, p1, 1e-9) << c.name;
        EXPECT_NEAR(P2, p2, 1e-7) << c.name;
        EXPECT_LT(Q, 1e-18) << c.name;
    }
}

TEST(Fits, NormalMomentsAsWorked)
{
    Real48 P1, P2, Q;
    // With unit counts, sizes 1, 2 and 3 give a mean of exactly 2 in P2 and a deviation of exactly
    // 1 in P1.
    auto same = Make({1, 2, 3}, {0.3, 0.6, 0.9999}, {1, 1, 1});
    FitNorm(same->sample, same->y, P1, P2, Q);
    EXPECT_EQ(P2.value(), 2.0);
    EXPECT_EQ(P1.value(), 1.0);
    auto weighted = Make({1, 2, 3}, {0.5, 0.75, 0.9999}, {2, 1, 1});
    FitNorm(weighted->sample, weighted->y, P1, P2, Q);
    EXPECT_EQ(P2.value(), 2.0); // the mean ignores the counts
    EXPECT_NEAR(P1, std::sqrt(1.125), 1e-11);
    // The middle error is 0.75 - 0.5 because a normal integral at its own mean is 0.5 whatever the
    // deviation.
    const double e1 = 0.5 - NormIntegral(P1, 2, 1), e2 = 0.75 - 0.5, e3 = 0.9999 - NormIntegral(P1, 2, 3);
    EXPECT_NEAR(Q, e1 * e1 + e2 * e2 + e3 * e3, 1e-11);
}

TEST(Fits, ProbitSearchAsWorked)
{
    auto two = Make({10, 20}, {0.5, 0.9999});
    std::vector<int> steps;
    // steps[i] is filled with the number of integration steps each entry took. At 50 the search
    // stopped without reaching the fraction.
    const std::vector<Real48> z = ProbitPoints(2, two->y, &steps);
    ASSERT_EQ(z.size(), 2u);
    EXPECT_EQ(steps[0], 12);
    EXPECT_NEAR(z[0], 0.0022, 5e-5);
    EXPECT_EQ(steps[1], 50); // the running integral levels off below 0.9989
    EXPECT_NEAR(z[1], 50.002, 5e-4);
    Real48 P1, P2, Q;
    FitLogNorm(two->sample, two->y, P1, P2, Q);
    EXPECT_NEAR(P1, 0.01386, 5e-6);
    EXPECT_NEAR(P2, 2.3026, 5e-5);

    // An entry within 0.001 of the running integral takes no step; a first one below 0.00101 keeps -4.99.
    auto low = Make({1, 2, 3, 4}, {0.001, 0.3, 0.3, 0.9999});
    // The steps vector from the first call is passed again and is read only at indices that this
    // call covers.
    const std::vector<Real48> zl = ProbitPoints(4, low->y, &steps);
    EXPECT_EQ(steps[0], 0);
    EXPECT_EQ(zl[0].value(), Real48(-4.99L).value());
    // The third fraction equals the second, so it is already within 0.001 of the running integral
    // and keeps the same probit.
    EXPECT_EQ(steps[2], 0);
    EXPECT_EQ(zl[2].value(), zl[1].value());
}

TEST(Fits, AgreeWithNumpyAndScipy)
{
    QFile file(test::DataPath(QStringLiteral("laws/fits.json")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonArray cases = QJsonDocument::fromJson(file.readAll()).array();
    ASSERT_GE(cases.size(), 5);
    // Each case holds sizes d, fractions y and counts n, and has an object for each law it covers,
    // with p1, p2, q and, for the log-normal law, the probits z and the exact quantiles ppf.
    for (const auto& item : cases) {
        const QJsonObject c = item.toObject();
        SCOPED_TRACE(c["name"].toString().toStdString());
        auto in = std::make_unique<Input>();
        const QJsonArray d = c["d"].toArray(), y = c["y"].toArray(), n = c["n"].toArray();
        in->sample.Count = static_cast<uint16_t>(d.size());
        for (int i = 1; i <= d.size(); ++i) {
            in->sample.Values[i] = d[i - 1].toDouble();
            in->y[i] = y[i - 1].toDouble();
            in->sample.Counts[i] = static_cast<uint16_t>(n[i - 1].toInt());
        }
        const int count = in->sample.Count;
        for (const FitCase& f : FitCases) {
            // A case that has no results for a law is skipped for that law.
            if (!c.contains(QLatin1String(f.name)))
                continue;
            SCOPED_TRACE(f.name);
            const QJsonObject r = c[QLatin1String(f.name)].toObject();
            Real48 P1, P2, Q;
            f.fit(in->sample, in->y, P1, P2, Q);
            // Six-byte sums: the parameters agree to about 1e-11, with room for the regression's conditioning.
            EXPECT_NEAR(P1, r["p1"].toDouble(), 1e-9 * std::fabs(r["p1"].toDouble()));
            EXPECT_NEAR(P2, r["p2"].toDouble(), 1e-9 * std::fabs(r["p2"].toDouble()));
            // The normal integral's approximation error (1.5e-7) enters each squared error at most twice.
            const double qTolerance = (f.integral == NormIntegral || f.integral == LogNormIntegral)
                                          ? 3e-7 * count
                                          : 1e-12 + 1e-8 * r["q"].toDouble();
            EXPECT_NEAR(Q, r["q"].toDouble(), qTolerance);
            if (f.fit != FitLogNorm)
                continue;
            std::vector<int> steps;
            const std::vector<Real48> z = ProbitPoints(count, in->y, &steps);
            const QJsonArray zr = r["z"].toArray(), ppf = r["ppf"].toArray();
            for (int i = 0; i < count; ++i) {
                EXPECT_NEAR(z[i], zr[i].toDouble(), 1e-9) << i;
                // An entry that used all 50 steps is checked only against the reference z, not
                // against the exact quantile.
                if (steps[i] == 50)
                    continue;
                // The running integral stops within 0.001 of the fraction; it starts 1e-5 off and the
                // midpoint rule with steps of at most h0 = 2/n errs by h0^2/24 times the integral of
                // |phi''| (4 phi(1)). In z units, through the smallest density between z and the probit.
                const double exact = ppf[i].toDouble();
                const double h0 = 2.0 / count;
                // For count 10: h0 = 0.2, the midpoint term is 0.04/24*4*0.242 ≈ 0.0016, and the
                // tolerance is ≈ 0.0026. Divided by the density 0.399 at z = 0, this allows about
                // 0.0066.
                const double tolerance = 0.001 + 1e-5 + h0 * h0 / 24 * 4 * std::exp(-0.5) / std::sqrt(2 * M_PI);
                const double far = std::max(std::fabs(exact), std::fabs(static_cast<double>(z[i])));
                const double density = std::exp(-far * far / 2) / std::sqrt(2 * M_PI);
                EXPECT_NEAR(z[i], exact, tolerance / density) << i;
            }
        }
    }
}

TEST(Fits, FailuresAndWhatTheyLeaveStored)
{
    // A sentinel that shows whether a failing fit wrote a parameter before it threw.
    const Real48 untouched = 777;
    auto empty = Make({}, {});
    for (const FitCase& f : FitCases) {
        Real48 P1 = untouched, P2 = untouched, Q = untouched;
        // Every fit throws on an empty sample; the next two lines pin the exact error type for two
        // of the fits.
        EXPECT_THROW(f.fit(empty->sample, empty->y, P1, P2, Q), MathError) << f.name;
    }
    Real48 P1 = untouched, P2 = untouched, Q = untouched;
    EXPECT_THROW(FitLogNorm(empty->sample, empty->y, P1, P2, Q), ZeroDivideError); // 2 / n before it begins
    EXPECT_THROW(FitGoden(empty->sample, empty->y, P1, P2, Q), InvalidOpError);    // 0 / 0

    // One entry, and equal sizes whose sums carry rounding noise: no regression line, a division error.
    auto one = Make({7.3}, {0.9999});
    auto equal = Make({0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1}, {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.9999});
    auto equalLarge = Make({123.456, 123.456, 123.456}, {0.2, 0.7, 0.9999});
    for (const Input* in : {one.get(), equal.get(), equalLarge.get()}) {
        for (const FitCase& f : FitCases) {
            P1 = untouched;
            P2 = untouched;
            Q = untouched;
            EXPECT_THROW(f.fit(in->sample, in->y, P1, P2, Q), MathError) << f.name << " " << in->sample.Count;
            // The Goden and Rosin fits fail before storing anything, so P1 keeps the sentinel.
            if (f.fit == FitGoden || f.fit == FitRosin) {
                EXPECT_EQ(P1.value(), untouched.value()) << f.name; // failed at the slope, nothing stored
            }
        }
    }
    // The normal fit of equal sizes stores its mean, a deviation of 0 and Q := 0, then fails in the error sum.
    for (const Input* in : {equal.get(), equalLarge.get()}) {
        P1 = untouched;
        P2 = untouched;
        Q = untouched;
        EXPECT_THROW(FitNorm(in->sample, in->y, P1, P2, Q), MathError);
        EXPECT_NEAR(P2, in->sample.Values[1], 1e-11 * in->sample.Values[1]);
        EXPECT_EQ(P1.value(), 0.0);
        EXPECT_EQ(Q.value(), 0.0);
    }
    auto five = Make({5, 5}, {0.5, 0.9999});
    // Sizes that are exactly equal make the normal fit fail with an invalid operation, not just
    // some MathError.
    EXPECT_THROW(FitNorm(five->sample, five->y, P1, P2, Q), InvalidOpError);
    // No particles: the mean and the deviation's sum are stored, then sqrt(0 / 0) fails before Q.
    auto none = Make({1, 2, 3}, {0.3, 0.6, 0.9999}, {0, 0, 0});
    P1 = untouched;
    P2 = untouched;
    Q = untouched;
    EXPECT_THROW(FitNorm(none->sample, none->y, P1, P2, Q), InvalidOpError);
    EXPECT_EQ(P2.value(), 2.0);
    EXPECT_EQ(P1.value(), 0.0);
    EXPECT_EQ(Q.value(), untouched.value());

    // A size of 0 fails at its logarithm; fractions of 0 and of 1 fail the linearised fits.
    auto zeroSize = Make({0, 2}, {0.5, 0.9999});
    for (Fit fit : {FitGoden, FitRosin, FitLogNorm})
        EXPECT_THROW(fit(zeroSize->sample, zeroSize->y, P1, P2, Q), ZeroDivideError);
    auto negativeSize = Make({-1, 2}, {0.5, 0.9999});
    EXPECT_THROW(FitGoden(negativeSize->sample, negativeSize->y, P1, P2, Q), InvalidOpError);
    auto zeroFraction = Make({1, 2}, {0, 0.9999});
    EXPECT_THROW(FitGoden(zeroFraction->sample, zeroFraction->y, P1, P2, Q), ZeroDivideError);
    EXPECT_THROW(FitRosin(zeroFraction->sample, zeroFraction->y, P1, P2, Q), ZeroDivideError);
    // A fraction of 1 breaks only the Rosin fit; the Goden fit still completes.
    auto fullFraction = Make({1, 2}, {0.5, 1});
    EXPECT_THROW(FitRosin(fullFraction->sample, fullFraction->y, P1, P2, Q), ZeroDivideError);
    EXPECT_NO_THROW(FitGoden(fullFraction->sample, fullFraction->y, P1, P2, Q));
}
