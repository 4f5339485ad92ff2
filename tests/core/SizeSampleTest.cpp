/*
 * Tests the sample summaries over entries 1 to Count (minimum, maximum, plain sum, count-weighted
 * mean and count total) and the .dru record. The record is written at its full size whatever Count
 * is, and read back with the claimed count clamped to what the bytes hold. Samples are built from
 * value and count pairs.
 */
#include "core/FpErrors.h"
#include "core/SizeSample.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using namespace druvik;

TEST(SizeSample, Summaries)
{
    TSizeSample a = test::MakeSample({{3, 1}, {1, 1}, {1, 1}});
    EXPECT_EQ(SampleMin(a.Count, a.Values).value(), 1.0);
    TSizeSample b = test::MakeSample({{2, 1}, {5, 1}, {5, 1}});
    EXPECT_EQ(SampleMax(b.Count, b.Values).value(), 5.0);
    TSizeSample one = test::MakeSample({{7, 1}});
    EXPECT_EQ(SampleMin(1, one.Values).value(), 7.0);
    EXPECT_EQ(SampleMax(1, one.Values).value(), 7.0);
    // Count 0 still gives entry 1, in use or not.
    EXPECT_EQ(SampleMin(0, one.Values).value(), 7.0);
    EXPECT_EQ(SampleMax(0, one.Values).value(), 7.0);

    TSizeSample w = test::MakeSample({{2, 1}, {4, 3}});
    // The mean weighs each value by its count: (2 x 1 + 4 x 3) / (1 + 3) = 3.5. The plain sum
    // ignores counts: 2 + 4 = 6.
    EXPECT_DOUBLE_EQ(SampleMean(w), 3.5);
    EXPECT_EQ(SumValues(w.Count, w.Values).value(), 6.0);
    // Unlike min and max, a count of 0 sums nothing.
    EXPECT_EQ(SumValues(0, w.Values).value(), 0.0);

}

TEST(SizeSample, SumCountsIsTheTrueTotalOfParticles)
{
    // Each count fits its 16-bit field; their total does not and must not wrap.
    TSizeSample big = test::MakeSample({{1, 40000}, {2, 30000}});
    // The result is unsigned: 40000 + 30000 would wrap in 16 bits.
    EXPECT_EQ(SumCounts(big.Count, big.Counts), 70000u);
    EXPECT_EQ(SumCounts(0, big.Counts), 0u);
    TSizeSample exact = test::MakeSample({{1, 65535}, {2, 1}});
    EXPECT_EQ(SumCounts(exact.Count, exact.Counts), 65536u);
    auto full = std::make_unique<TSizeSample>();
    full->Count = MaxSampleEntries;
    for (int i = 1; i <= MaxSampleEntries; ++i)
        full->Counts[i] = 65535;
    // 10000 entries of 65535 total 655350000, which still fits in 32 bits.
    EXPECT_EQ(SumCounts(full->Count, full->Counts), 655350000u);
    // The mean weighs by the same true total: 40000 x 1 + 30000 x 2 over 70000.
    EXPECT_DOUBLE_EQ(SampleMean(big), 100000.0 / 70000.0);
}

TEST(SizeSample, MeanWithoutParticlesIsAnInvalidOperation)
{
    // A default sample has no entries, so the total count is 0 and the mean is refused rather than
    // divided by zero.
    TSizeSample empty;
    EXPECT_THROW(SampleMean(empty), InvalidOpError);
    TSizeSample zeros = test::MakeSample({{2, 0}, {3, 0}});
    EXPECT_THROW(SampleMean(zeros), InvalidOpError);
}

TEST(SizeSample, DruFileIsAlwaysTheWholeRecord)
{
    TSizeSample s = test::MakeSample({{1.5, 2}, {-3, 65535}});
    s.Reserved.fill(0xAA);
    s.Filler.fill(0xBB);
    s.Values[3] = 99; // beyond Count: not written
    s.Counts[3] = 9;
    const auto bytes = EncodeDru(s);
    // 80016 = 14 head bytes + 10000 values x 6 + 10000 counts x 2 + 2 filler bytes, whatever Count
    // is.
    ASSERT_EQ(bytes.size(), 80016u);
    // Reserved was filled with AA, yet it is written as zeros, and so is the filler.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(bytes[i], 0) << i;
    EXPECT_EQ(bytes[80014], 0);
    EXPECT_EQ(bytes[80015], 0);
    // The count is little-endian at bytes 12 and 13.
    EXPECT_EQ(bytes[12], 2);
    EXPECT_EQ(bytes[13], 0);
    const uint8_t first[6] = {0x81, 0, 0, 0, 0, 0x40};
    EXPECT_TRUE(std::equal(first, first + 6, bytes.begin() + 14));
    EXPECT_EQ(bytes[14 + 12], 0); // entry 3 value zeroed
    // Counts start at 14 + 6 x 10000 = 60014, two bytes per entry, so entry 2 sits at 60016.
    EXPECT_EQ(bytes[60014], 2);
    EXPECT_EQ(bytes[60016], 0xFF);
    EXPECT_EQ(bytes[60017], 0xFF);
    EXPECT_EQ(bytes[60018], 0); // entry 3 count zeroed

    TSizeSample back = DecodeDru(bytes);
    EXPECT_EQ(back.Count, 2);
    EXPECT_EQ(back.Values[1].value(), 1.5);
    EXPECT_EQ(back.Values[2].value(), -3.0);
    EXPECT_EQ(back.Counts[2], 65535);
}

// A shorter file of 16 + 8N bytes holds N entries. Its counts follow the N values directly, not at
// the fixed offset of a whole file.
TEST(SizeSample, ShortFilesAndMalformedOnes)
{
    // 16 + 8 * 3 bytes: three entries.
    std::vector<uint8_t> f(40, 0);
    f[12] = 3;
    const double vals[3] = {1, 2, 0.5};
    for (int i = 0; i < 3; ++i) {
        Real48(vals[i]).ToBytes(&f[14 + 6 * i]);
        // With N = 3 the counts begin at 14 + 18 = 32.
        f[14 + 18 + 2 * i] = static_cast<uint8_t>(i + 1);
    }
    TSizeSample s = DecodeDru(f);
    ASSERT_EQ(s.Count, 3);
    EXPECT_EQ(s.Values[3].value(), 0.5);
    EXPECT_EQ(s.Counts[1], 1);
    EXPECT_EQ(s.Counts[3], 3);

    // A count larger than the file holds is clamped to what it holds.
    f[12] = 200;
    EXPECT_EQ(DecodeDru(f).Count, 3);
    // A count above 10000 in a whole file is clamped to 10000.
    std::vector<uint8_t> whole(80016, 0);
    whole[12] = 0xFF;
    whole[13] = 0xFF;
    // FFFF claims 65535 entries; the whole file holds 10000.
    EXPECT_EQ(DecodeDru(whole).Count, 10000);
    // The empty head: no entries.
    std::vector<uint8_t> head(16, 0);
    head[12] = 5;
    // 16 bytes are the head alone: 0 entries, whatever it claims.
    EXPECT_EQ(DecodeDru(head).Count, 0);

    // 15 bytes are too short for the head, and 80017 are longer than a whole file.
    EXPECT_THROW(DecodeDru(std::vector<uint8_t>(15, 0)), DruFormatError);
    EXPECT_THROW(DecodeDru(std::vector<uint8_t>(80017, 0)), DruFormatError);
    // A null buffer of length 0 is refused like any other too-short input.
    EXPECT_THROW(DecodeDru(nullptr, 0), DruFormatError);
}
