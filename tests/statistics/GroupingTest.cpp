/*
 * Tests the suggestion and the three grouping routines on TSizeSample, whose Values and Counts are
 * read from index 1 to Count. The helpers turn a sample into (size, count) pairs and a particle
 * total, so each test can check both the class tops and that no particle was lost. The cases cover
 * worked numbers, the floating-point errors raised on empty or zero input, refusals that must
 * leave the sample as it was (or, for grouping by particles, only sorted), and the limit of 65535
 * particles per class.
 */
#include "core/FpErrors.h"
#include "StatTestSupport.h"
#include "statistics/Grouping.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

using namespace druvik;

namespace {

// Converts each stored Real48 with value(), so comparisons are made on the rounded stored sizes.
std::vector<std::pair<double, int>> Entries(const TSizeSample& s)
{
    std::vector<std::pair<double, int>> out;
    for (int i = 1; i <= s.Count; ++i)
        out.emplace_back(s.Values[i].value(), s.Counts[i]);
    return out;
}

// Sums into long because a single count is 16 bits wide while totals such as 70000 are not.
long Total(const TSizeSample& s)
{
    long t = 0;
    for (int i = 1; i <= s.Count; ++i)
        t += s.Counts[i];
    return t;
}

using E = std::vector<std::pair<double, int>>;

} // namespace

TEST(SuggestGrouping, FromTotalAndLargest)
{
    // Counts totalling 100, largest size 50.
    TSizeSample s = test::MakeSample({{20, 40}, {50, 25}, {7, 35}});
    // 100 particles give Sqrt(100) = 10 intervals, a length of 50 / 10 = 5 and 100 / 10 = 10
    // particles per class.
    GroupingSuggestion g = SuggestGrouping(s);
    EXPECT_EQ(g.Intervals, 10);
    EXPECT_EQ(g.Length.value(), 5.0);
    EXPECT_EQ(g.Particles, 10);

    // 12000 particles: Round(Sqrt(12000)) = 110 (the field brings it into 0..100).
    TSizeSample big = test::MakeSample({{3, 6000}, {4, 6000}});
    EXPECT_EQ(SuggestGrouping(big).Intervals, 110);
    // 12000 / 110 = 109.09, truncated to 109.
    EXPECT_EQ(SuggestGrouping(big).Particles, 109);

    // No positive size: the largest is 0.
    TSizeSample negative = test::MakeSample({{-3, 4}});
    EXPECT_EQ(SuggestGrouping(negative).Length.value(), 0.0);
}

TEST(SuggestGrouping, WithoutParticlesRaisesTheFloatingPointError)
{
    TSizeSample empty;
    // The empty sample has no particles, so its total is 0.
    EXPECT_THROW(SuggestGrouping(empty), InvalidOpError); // 0 / 0
    TSizeSample zeroCounts = test::MakeSample({{5, 0}, {6, 0}});
    EXPECT_THROW(SuggestGrouping(zeroCounts), ZeroDivideError); // 6 / 0
}

TEST(GroupByIntervals, WorkedCase)
{
    // Sizes 1..4 in three intervals: step (4 - 1) / 3 = 1, lower bound 0, classes (0,2], (2,3] and
    // (3,4] holding 2, 1 and 1 particles.
    TSizeSample s = test::MakeSample({{1, 1}, {2, 1}, {3, 1}, {4, 1}});
    GroupByIntervals(s, 3);
    EXPECT_EQ(Entries(s), (E{{2, 2}, {3, 1}, {4, 1}}));
}

TEST(GroupByIntervals, LowerBoundAboveZeroAndCountsWeighted)
{
    // mn 10, mx 20, n 2: step 5, lower 5; classes (5,15], (15,20].
    TSizeSample s = test::MakeSample({{10, 3}, {15, 2}, {16, 4}, {20, 1}});
    GroupByIntervals(s, 2);
    EXPECT_EQ(Entries(s), (E{{15, 5}, {20, 5}}));
}

TEST(GroupByIntervals, ASizeOfZeroIsInNoClass)
{
    // The size 0 is dropped, so only two of the three particles are counted after grouping.
    TSizeSample s = test::MakeSample({{0, 1}, {2, 1}, {4, 1}});
    GroupByIntervals(s, 2);
    EXPECT_EQ(Entries(s), (E{{2, 1}, {4, 1}}));
}

TEST(GroupByIntervals, TheLargestSizeLandsWhateverTheRoundingOfTheStep)
{
    // (1.9 - 0.1) / 3 stored as Real48 is a little short, and three such steps end
    // below the stored 1.9: the last class still reaches the largest size.
    TSizeSample s = test::MakeSample({{0.1L, 1}, {1.9L, 1}});
    const Real48 mx = s.Values[2];
    GroupByIntervals(s, 3);
    ASSERT_EQ(s.Count, 3);
    // The top of the last class equals the largest stored size exactly.
    EXPECT_EQ(s.Values[3].value(), mx.value());
    EXPECT_EQ(Total(s), 2);
    EXPECT_EQ(s.Counts[3], 1);
}

TEST(GroupByIntervals, TheSmallestSizeLandsWhenTheLowerBoundCannotLieBelowIt)
{
    // All sizes equal: the step is 0 and the lower bound is the size itself.
    TSizeSample same = test::MakeSample({{5, 2}, {5, 3}});
    GroupByIntervals(same, 3);
    // A step of 0 gives three classes that all top at 5; all five particles fall in the first.
    EXPECT_EQ(Entries(same), (E{{5, 5}, {5, 0}, {5, 0}}));

    // Two neighbouring Real48 values: mn - step rounds back to mn.
    const long double mn = 1.0L;
    const long double next = 1.0L + std::ldexp(1.0L, -39);
    TSizeSample close = test::MakeSample({{mn, 1}, {next, 1}});
    GroupByIntervals(close, 100);
    EXPECT_EQ(close.Count, 100);
    EXPECT_EQ(Total(close), 2);
    // The smaller size still lands in the first class.
    EXPECT_EQ(close.Counts[1], 1);
}

TEST(GroupByIntervals, NoParticleIsLostInRandomSamples)
{
    // A fixed seed makes every run draw the same samples, so a failing round can be reproduced.
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> size(0.01, 300.0);
    std::uniform_int_distribution<int> count(1, 9);
    for (int round = 0; round < 50; ++round) {
        TSizeSample s;
        // Up to 1 + 49 * 37 = 1814 entries of at most 9 particles, a total of no more than 16326,
        // so no class can pass 65535 and only the counting and ordering are being tested.
        s.Count = 1 + round * 37;
        for (int i = 1; i <= s.Count; ++i) {
            s.Values[i] = size(gen);
            s.Counts[i] = static_cast<uint16_t>(count(gen));
        }
        const long total = Total(s);
        const int n = 1 + round * 2;
        GroupByIntervals(s, n);
        ASSERT_EQ(s.Count, n);
        ASSERT_EQ(Total(s), total) << "round " << round;
        for (int k = 2; k <= n; ++k)
            ASSERT_LE(s.Values[k - 1].value(), s.Values[k].value());
    }
}

TEST(GroupByIntervals, RefusalsLeaveTheSampleAsItWas)
{
    const TSizeSample original = test::MakeSample({{1, 1}, {2, 3}, {5, 2}});
    TSizeSample s = original;
    // 0 intervals divides by zero; a negative count or more than 10000 classes is refused as a
    // grouping error; the sample is unchanged after each.
    EXPECT_THROW(GroupByIntervals(s, 0), ZeroDivideError);
    EXPECT_EQ(Entries(s), Entries(original));
    EXPECT_THROW(GroupByIntervals(s, -4), GroupingError);
    EXPECT_EQ(Entries(s), Entries(original));
    EXPECT_THROW(GroupByIntervals(s, 10001), GroupingError);
    EXPECT_EQ(Entries(s), Entries(original));

    TSizeSample one = test::MakeSample({{4, 1}});
    EXPECT_THROW(GroupByIntervals(one, 0), InvalidOpError); // 0 / 0

    TSizeSample full = test::MakeSample({{1, 1}, {2, 1}});
    // 10000 classes is the upper limit and is accepted, even though almost all of them are empty.
    GroupByIntervals(full, 10000);
    EXPECT_EQ(full.Count, 10000);
    EXPECT_EQ(Total(full), 2);
}

TEST(GroupByIntervals, AClassOfMoreThan65535ParticlesIsRefused)
{
    // Counts that each fit their field, whose class would not.
    const TSizeSample original = test::MakeSample({{1, 40000}, {2, 30000}});
    TSizeSample s = original;
    EXPECT_THROW(GroupByIntervals(s, 1), GroupingError);
    EXPECT_EQ(Entries(s), Entries(original));
    EXPECT_EQ(s.Count, 2);
    // Two classes keep each count apart.
    GroupByIntervals(s, 2);
    // Two classes: step 0,5, so 1 falls in (0,5, 1,5] and 2 in (1,5, 2].
    EXPECT_EQ(Entries(s), (E{{1.5, 40000}, {2, 30000}}));

    // Exactly 65535 particles still fit one class; one more does not.
    TSizeSample fits = test::MakeSample({{1, 65000}, {2, 535}});
    GroupByIntervals(fits, 1);
    EXPECT_EQ(Entries(fits), (E{{2, 65535}}));
    const TSizeSample over = test::MakeSample({{1, 65000}, {2, 536}});
    TSizeSample o = over;
    EXPECT_THROW(GroupByIntervals(o, 1), GroupingError);
    EXPECT_EQ(Entries(o), Entries(over));

    // Many entries whose sum passes 65536 several times over.
    auto many = std::make_unique<TSizeSample>();
    for (int i = 1; i <= 300; ++i) {
        many->Values[i] = i;
        many->Counts[i] = 1000;
    }
    many->Count = 300;
    const auto before = Entries(*many);
    EXPECT_THROW(GroupByIntervals(*many, 2), GroupingError); // 150000 particles in each half
    EXPECT_EQ(Entries(*many), before);
    GroupByIntervals(*many, 5); // 60 entries, 60000 particles a class
    ASSERT_EQ(many->Count, 5);
    for (int k = 1; k <= 5; ++k)
        EXPECT_EQ(many->Counts[k], 60000) << k;
}

TEST(GroupByLength, WorkedCase)
{
    TSizeSample s = test::MakeSample({{10, 1}, {20, 1}});
    // A length of 5 over sizes 10 and 20 gives four classes topping at 15, 20, 25 and 30; the last
    // two are empty.
    GroupByLength(s, 5);
    EXPECT_EQ(Entries(s), (E{{15, 1}, {20, 1}, {25, 0}, {30, 0}}));
}

TEST(GroupByLength, ClassesFollowTheLargestSizeAlone)
{
    // Round(20 / 15) = 1 class, (0, 16]: the size 20 lies above it.
    TSizeSample s = test::MakeSample({{1, 2}, {20, 1}});
    GroupByLength(s, 15);
    EXPECT_EQ(Entries(s), (E{{16, 2}}));

    // A size of 0 is in no class.
    TSizeSample zero = test::MakeSample({{0, 1}, {3, 1}, {4, 1}});
    GroupByLength(zero, 2);
    // Classes of length 2 topping at 2 and 4: the size 0 is not counted, and 3 and 4 share the
    // second class.
    EXPECT_EQ(Entries(zero), (E{{2, 0}, {4, 2}}));
}

TEST(GroupByLength, RefusalsLeaveTheSampleAsItWas)
{
    const TSizeSample original = test::MakeSample({{10, 1}, {20, 1}});
    TSizeSample s = original;
    EXPECT_THROW(GroupByLength(s, 0), ZeroDivideError);
    EXPECT_EQ(Entries(s), Entries(original));
    EXPECT_THROW(GroupByLength(s, -5), GroupingError);
    EXPECT_THROW(GroupByLength(s, 100), GroupingError); // Round(0.2) = 0 classes
    EXPECT_THROW(GroupByLength(s, 0.001L), GroupingError); // 20000 classes
    EXPECT_EQ(Entries(s), Entries(original));
}

TEST(GroupByLength, AClassOfMoreThan65535ParticlesIsRefused)
{
    const TSizeSample original = test::MakeSample({{10, 40000}, {20, 30000}});
    for (double length : {15.0, 10.0}) { // one class (0, 25]; classes (0, 20] and (20, 30]
        TSizeSample s = original;
        EXPECT_THROW(GroupByLength(s, length), GroupingError) << length;
        EXPECT_EQ(Entries(s), Entries(original)) << length;
    }
    TSizeSample s = original;
    GroupByLength(s, 5);
    // A length of 5 puts 40000 and 30000 in separate classes, each within the limit.
    EXPECT_EQ(Entries(s), (E{{15, 40000}, {20, 30000}, {25, 0}, {30, 0}}));
}

TEST(GroupByParticles, WorkedCase)
{
    TSizeSample s;
    for (int v = 13; v >= 4; --v) {
        ++s.Count;
        s.Values[s.Count] = v;
        s.Counts[s.Count] = 7; // not used: each entry is one particle
    }
    // Sorted, the sizes run 4..13; each class of three takes the top of its last entry, 6, 9 and
    // 12, and the leftover 13 is dropped.
    GroupByParticles(s, 3);
    EXPECT_EQ(Entries(s), (E{{6, 3}, {9, 3}, {12, 3}}));
}

TEST(GroupByParticles, RefusalLeavesTheSampleSorted)
{
    // 0, a negative size or 4 against only three entries are all refused, and the sample is left
    // sorted by size.
    for (int k : {0, -2, 4}) {
        TSizeSample s = test::MakeSample({{3, 1}, {1, 5}, {2, 2}});
        EXPECT_THROW(GroupByParticles(s, k), GroupingError) << k;
        EXPECT_EQ(Entries(s), (E{{1, 5}, {2, 2}, {3, 1}})) << k;
    }
}

TEST(GroupByParticles, EqualSizesKeepTheirOrder)
{
    // The sort keeps entries with equal sizes in their input order: of the two sizes of 1, count 2
    // stays ahead of count 4.
    TSizeSample s = test::MakeSample({{2, 1}, {1, 2}, {2, 3}, {1, 4}});
    EXPECT_THROW(GroupByParticles(s, 0), GroupingError);
    EXPECT_EQ(Entries(s), (E{{1, 2}, {1, 4}, {2, 1}, {2, 3}}));
}
