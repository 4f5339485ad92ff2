/*
 * Tests number text: fixed and general formatting with the process-wide decimal separator, decimal
 * parsing with a separator passed in, and integer parsing. Each formatting test sets the separator
 * through a scoped guard, so the change ends with the test.
 */
#include "core/NumberText.h"
#include "core/Real48.h"

#include <gtest/gtest.h>

using namespace druvik;

namespace {
// Sets the process-wide separator for one scope and puts the previous one back in the destructor,
// so a test that fails midway still leaves later tests the separator they expect.
struct SeparatorScope {
    char old;
    explicit SeparatorScope(char c) : old(DecimalSeparator()) { SetDecimalSeparator(c); }
    ~SeparatorScope() { SetDecimalSeparator(old); }
};
} // namespace

TEST(NumberText, FixedFormat)
{
    SeparatorScope comma(',');
    struct Case {
        long double v;
        int p, d;
        const char* text;
    };
    // p is the number of significant digits and d the number of decimals. 12.345 with p 3 keeps
    // 12.3 and pads to 12,300. A value whose rounded integer part needs more than p digits turns
    // to exponent form, as 1234.5 gives 1,23E003. A negative value that rounds to zero loses its
    // minus sign.
    const Case cases[] = {
        {12.345L, 3, 3, "12,300"},  {0.5234L, 3, 3, "0,523"},   {0, 3, 3, "0,000"},
        {1234.5L, 3, 3, "1,23E003"}, {1000, 3, 3, "1E003"},       {-0.0004L, 6, 3, "0,000"},
        {-0.0005L, 6, 3, "-0,001"},  {-12.5L, 6, 3, "-12,500"},   {999.9996L, 6, 3, "1000,000"},
        {1234567.0L, 6, 3, "1,23457E006"}, {0.0625L, 6, 3, "0,063"}, {2.5L, 6, 0, "3"},
        {123456.0L, 6, 3, "123456,000"}, {1e20L, 6, 5, "1E20"},  {0.00049L, 6, 3, "0,000"},
        {99.96L, 3, 1, "100,0"}, {999.96L, 3, 1, "1E3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatFixed(c.v, c.p, c.d), c.text) << double(c.v);
}

TEST(NumberText, FixedFormatOfStoredSixByteValues)
{
    SeparatorScope comma(',');
    // 2,0005 is stored a little below the half: it shows 2,000.
    EXPECT_EQ(FormatFixed(Real48(2.0005L), 6, 3), "2,000");
    // 0.0625 is stored exactly, so its tie at the third decimal goes away from zero, to 0,063.
    EXPECT_EQ(FormatFixed(Real48(0.0625L), 6, 3), "0,063");
}

TEST(NumberText, GeneralFormat)
{
    SeparatorScope comma(',');
    struct Case {
        long double v;
        const char* text;
    };
    // Up to 15 significant digits are kept, so 2/3 ends in a rounded 7. Exponent form starts below
    // 0.0001 and from 1E15 up.
    const Case cases[] = {
        {12.5L, "12,5"}, {3, "3"}, {0.0001L, "0,0001"}, {0.00001L, "1E-5"}, {0, "0"},
        {-2.25L, "-2,25"}, {1e15L, "1E15"}, {999999999999999.0L, "999999999999999"},
        {0.1L, "0,1"}, {1.0L / 3, "0,333333333333333"}, {2.0L / 3, "0,666666666666667"},
        {1.5e-7L, "1,5E-7"}, {123456789012345678.0L, "1,23456789012346E17"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatGeneral(c.v), c.text) << double(c.v);
    // The guard still restores ',' at scope end.
    SetDecimalSeparator('.');
    EXPECT_EQ(FormatGeneral(12.5L), "12.5");
}

TEST(NumberText, Parsing)
{
    struct Case {
        const char* text;
        bool ok;
        long double value;
    };
    // Blanks around the number, a sign, an exponent and an empty side of the separator are
    // accepted. Grouping, a second separator, the other separator, INF, NAN and an exponent out of
    // range are refused.
    const Case cases[] = {
        {"12,5", true, 12.5L}, {" -3 ", true, -3}, {"1E3", true, 1000}, {"2,5e-2", true, 0.025L},
        {",5", true, 0.5L},    {"5,", true, 5},    {"+7", true, 7},
        {"12.5", false, 0},    {"1 000", false, 0}, {"1,000,5", false, 0}, {"", false, 0},
        {"INF", false, 0},     {"NAN", false, 0},  {"1E", false, 0},     {"1E99999", false, 0},
        {"abc", false, 0},     {",", false, 0},
    };
    for (const auto& c : cases) {
        // The preset value is only checked when parsing succeeds.
        long double v = -999;
        EXPECT_EQ(ParseNumber(c.text, v, ','), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    long double v = 0;
    // The separator is an argument here, so "12.5" parses whatever the process-wide one is.
    EXPECT_TRUE(ParseNumber("12.5", v, '.'));
    EXPECT_EQ(v, 12.5L);
}

TEST(NumberText, IntegerParsing)
{
    long long v = 0;
    EXPECT_TRUE(ParseInt(" 42 ", v));
    EXPECT_EQ(v, 42);
    // Even into a long long, only the 32-bit signed range is accepted: its lowest value parses and
    // one past its highest does not.
    EXPECT_TRUE(ParseInt("-2147483648", v));
    EXPECT_FALSE(ParseInt("2147483648", v));
    EXPECT_FALSE(ParseInt("3,5", v));
    EXPECT_FALSE(ParseInt("", v));
}
