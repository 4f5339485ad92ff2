// Forming a grouped sample from a law's density.
#include "core/FpErrors.h"
#include "statistics/Laws.h"
#include "statistics/SampleGenerator.h"

#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <vector>

using namespace druvik;

namespace {

// Builds a new sample on the heap and fills it through GenerateSample with the law f, its two
// parameters, the diameter range and the particle count N.
std::unique_ptr<TSizeSample> Generate(TDistribFunc f, double P1, double P2, double dmin, double dmax, uint16_t N)
{
    auto s = std::make_unique<TSizeSample>();
    GenerateSample(f, P1, P2, dmin, dmax, N, *s);
    return s;
}

// Collects the class values in order, reading indices 1 up to Count, so index 0 is not part of the
// result.
std::vector<double> ValuesOf(const TSizeSample& s)
{
    std::vector<double> v;
    for (int j = 1; j <= s.Count; ++j)
        v.push_back(s.Values[j].value());
    return v;
}

TEST(SampleGeneratorTest, RosinDefaultsGiveThirtyTwoClassesFromZeroToThreeHundred)
{
    // Default Rosin-Rammler run: 1000 particles give 32 classes, each 300 / 32 = 9.375 wide, and
    // class j is valued at 9.375 * j.
    auto s = Generate(RosinDifferential, 3.26, 176, 0, 300, 1000);
    ASSERT_EQ(s->Count, 32);
    for (int j = 1; j <= 32; ++j)
        EXPECT_DOUBLE_EQ(s->Values[j].value(), 9.375 * j) << j;
    const std::vector<int> expected{0,  1,  3,  5,  9,  13, 18, 24, 30, 37, 44, 50, 56, 61, 65, 67,
                                    67, 66, 63, 59, 53, 46, 40, 33, 26, 20, 15, 11, 7,  5,  3,  2};
    std::vector<int> counts(s->Counts.begin() + 1, s->Counts.begin() + 33);
    EXPECT_EQ(counts, expected);
    // The class counts add up to 999, one short of the 1000 particles requested.
    EXPECT_EQ(std::accumulate(counts.begin(), counts.end(), 0), 999);
}

TEST(SampleGeneratorTest, ClassesStartOneWidthBelowTheLowerDiameterButNotBelowZero)
{
    // 100 particles give 10 classes of width (200 - 100) / 10 = 10, and the values run from 100 to
    // 190, never reaching dmax.
    auto s = Generate(RosinDifferential, 3.26, 176, 100, 200, 100);
    EXPECT_EQ(ValuesOf(*s), (std::vector<double>{100, 110, 120, 130, 140, 150, 160, 170, 180, 190}));

    // One particle, one class: dmax - dmin when dmin is at most that width, else dmin.
    EXPECT_EQ(ValuesOf(*Generate(RosinDifferential, 3.26, 176, 20, 70, 1)), std::vector<double>{50});
    // Width 50 and dmin 50: dmin is not above the width, so the value is dmax - dmin = 50.
    EXPECT_EQ(ValuesOf(*Generate(RosinDifferential, 3.26, 176, 50, 100, 1)), std::vector<double>{50});
    // Width 50 and dmin 100: dmin exceeds the width, so the value is dmin itself.
    EXPECT_EQ(ValuesOf(*Generate(RosinDifferential, 3.26, 176, 100, 150, 1)), std::vector<double>{100});
}

TEST(SampleGeneratorTest, NumberOfClassesIsTheRoundedRootOfTheParticles)
{
    // Worked roots: sqrt(3) = 1.73 rounds to 2, sqrt(6) = 2.45 to 2, sqrt(7) = 2.65 to 3, sqrt(13)
    // = 3.61 to 4, and sqrt(1000) = 31.6 to 32.
    const std::vector<std::pair<uint16_t, uint16_t>> cases{{1, 1},  {2, 1},   {3, 2},   {6, 2},
                                                           {7, 3},  {12, 3},  {13, 4},  {1000, 32}};
    for (auto [n, k] : cases) {
        EXPECT_EQ(SampleClassCount(n), k) << n;
        // The generator must build exactly as many classes as SampleClassCount gives.
        EXPECT_EQ(Generate(GodenDifferential, 0.8, 300, 0, 300, n)->Count, k) << n;
    }
}

TEST(SampleGeneratorTest, UnsuitableParametersRaiseAndLeaveTheSampleAlone)
{
    struct Case {
        const char* what;
        TDistribFunc f;
        double P1, P2, dmin, dmax;
    };
    const std::vector<Case> math{
        {"Rosin-Rammler scale 0", RosinDifferential, 3.26, 0, 0, 300},
        {"Gaudin-Andreev scale 0", GodenDifferential, 0.8, 0, 0, 300},
        {"log-normal ln S 0", LogNormDifferential, 0, 4, 0, 300},
    };
    for (const Case& c : math) {
        TSizeSample s;
        // A Count of 3 is set first, so keeping it proves that the MathError is raised before the
        // sample is written.
        s.Count = 3;
        EXPECT_THROW(GenerateSample(c.f, c.P1, c.P2, c.dmin, c.dmax, 1000, s), MathError) << c.what;
        EXPECT_EQ(s.Count, 3) << c.what;
    }

    // A negative exponent gives negative densities; a very narrow law more than
    // 65535 particles in a class (10000 / 93.75 / e * 9.375 * 1000 ~ 368000).
    const std::vector<Case> counts{
        {"negative count", RosinDifferential, -3.26, 176, 0, 300},
        {"count over 65535", RosinDifferential, 10000, 93.75, 0, 300},
    };
    for (const Case& c : counts) {
        TSizeSample s;
        EXPECT_THROW(GenerateSample(c.f, c.P1, c.P2, c.dmin, c.dmax, 1000, s), SampleCountError) << c.what;
        // After a SampleCountError, Count is still the default 0.
        EXPECT_EQ(s.Count, 0) << c.what;
    }

    // Extreme diameters overflow the six-byte width instead of wrapping.
    TSizeSample s;
    EXPECT_THROW(GenerateSample(RosinDifferential, 3.26, 176, -1.5e38, 1.5e38, 1, s), MathError);

    // A zero-width diameter range and a zero particle count are refused with
    // std::invalid_argument.
    EXPECT_THROW(GenerateSample(RosinDifferential, 3.26, 176, 300, 300, 1000, s), std::invalid_argument);
    EXPECT_THROW(GenerateSample(RosinDifferential, 3.26, 176, 0, 300, 0, s), std::invalid_argument);
}

} // namespace
