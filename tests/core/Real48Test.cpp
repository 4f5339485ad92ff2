#include "core/FpErrors.h"
#include "core/Real48.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace druvik;

TEST(Real48, StoresRoundToFortyBitsTiesAwayFromZero)
{
    const long double one = 1.0L;
    const long double ulp = std::ldexp(1.0L, -39); // spacing of six-byte values in [1, 2)
    EXPECT_EQ(Real48(one + ulp / 2).value(), double(one + ulp));   // tie goes away
    EXPECT_EQ(Real48(-(one + ulp / 2)).value(), double(-(one + ulp)));
    EXPECT_EQ(Real48(one + ulp / 2 - std::ldexp(1.0L, -60)).value(), 1.0); // just below the tie
    EXPECT_EQ(Real48(one + 3 * ulp / 2).value(), double(one + 2 * ulp));
    // A value just above a tie that a detour through double would round onto the tie.
    const long double x = one + ulp / 2 + std::ldexp(1.0L, -62);
    EXPECT_EQ(Real48(x).value(), double(one + ulp));
    const long double y = one + ulp / 2 - std::ldexp(1.0L, -62);
    EXPECT_EQ(Real48(y).value(), 1.0);
}

TEST(Real48, RangeLimits)
{
    EXPECT_EQ(Real48(std::ldexp(1.0L, -129)).value(), 0.0);
    EXPECT_EQ(Real48(std::ldexp(1.0L, -128)).value(), std::ldexp(1.0, -128));
    EXPECT_EQ(Real48(1e-300L).value(), 0.0);
    const long double largest = std::ldexp(1.0L, 127) - std::ldexp(1.0L, 127 - 40);
    EXPECT_EQ(Real48(largest).value(), double(largest));
    // Rounds up to 2^127: out of range.
    EXPECT_THROW(Real48(std::ldexp(1.0L, 127) - std::ldexp(1.0L, 127 - 42)), OverflowError);
    EXPECT_THROW(Real48(1e39L), OverflowError);
    EXPECT_THROW(Real48(-1e39L), OverflowError);
    EXPECT_THROW(Real48(std::nanl("")), InvalidOpError);
}

TEST(Real48, ByteCodec)
{
    struct Case {
        double value;
        std::array<uint8_t, 6> bytes;
    };
    const Case cases[] = {
        {0.0, {0, 0, 0, 0, 0, 0}},
        {1.0, {0x81, 0, 0, 0, 0, 0}},
        {-1.0, {0x81, 0, 0, 0, 0, 0x80}},
        {2.0, {0x82, 0, 0, 0, 0, 0}},
        {0.5, {0x80, 0, 0, 0, 0, 0}},
        {1.5, {0x81, 0, 0, 0, 0, 0x40}},
        {10.0, {0x84, 0, 0, 0, 0, 0x20}},
        {-3.0, {0x82, 0, 0, 0, 0, 0xC0}},
        {1.0 + std::ldexp(1.0, -39), {0x81, 1, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Real48(c.value).Bytes(), c.bytes) << c.value;
        EXPECT_EQ(Real48::FromBytes(c.bytes.data()).value(), c.value) << c.value;
    }
    // An exponent byte 0 reads as 0 whatever the other bytes hold.
    const uint8_t junk[6] = {0, 0xFF, 0x12, 0x34, 0x56, 0xFF};
    EXPECT_EQ(Real48::FromBytes(junk).value(), 0.0);
    // Every byte pattern with a non-zero exponent round-trips exactly.
    const uint8_t any[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F};
    const Real48 big = Real48::FromBytes(any);
    EXPECT_EQ(big.Bytes(), (std::array<uint8_t, 6>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}));
    EXPECT_LT(big.value(), std::ldexp(1.0, 127));
}

TEST(Real48, WideningIsExactAndArithmeticRunsExtended)
{
    Real48 a = 0.1L;
    EXPECT_EQ(static_cast<long double>(a), static_cast<long double>(a.value()));
    EXPECT_NE(a.value(), 0.1); // 40 bits, not 53
    Real48 sum = a + a;        // computed in long double, then stored
    EXPECT_EQ(sum.value(), 2 * a.value());
}
