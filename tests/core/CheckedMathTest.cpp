/*
 * Checks the checked arithmetic helpers: each throws a typed error for a floating-point or integer
 * error at the step where it occurs, the errors carry Russian texts, ordinary inputs give plain
 * results, and Round rounds halves to the even neighbour.
 */
#include "core/CheckedMath.h"
#include "core/FpErrors.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace druvik;

TEST(CheckedMath, RaisesAtTheFailingStep)
{
    EXPECT_THROW(Div(1, 0), ZeroDivideError);
    // 0 / 0 is an invalid operation, not a division by zero.
    EXPECT_THROW(Div(0, 0), InvalidOpError);
    EXPECT_THROW(Ln(0), ZeroDivideError);
    EXPECT_THROW(Ln(-1), InvalidOpError);
    EXPECT_THROW(Sqrt(-1e-30L), InvalidOpError);
    EXPECT_THROW(Exp(20000), OverflowError);
    EXPECT_THROW(Mul(1e4000L, 1e4000L), OverflowError);
    EXPECT_THROW(PowerExpLn(0, 2), ZeroDivideError);
    EXPECT_THROW(IntDiv(5, 0), IntDivByZeroError);
    EXPECT_THROW(IntMod(5, 0), IntDivByZeroError);
    // 1e30 is beyond the int64 range of the result.
    EXPECT_THROW(Round(1e30L), InvalidOpError);
}

TEST(CheckedMath, ErrorTextsAreRussian)
{
    EXPECT_STREQ(ZeroDivideError().what(), "Деление на ноль в вычислениях с плавающей точкой");
    EXPECT_STREQ(InvalidOpError().what(), "Недопустимая операция в вычислениях с плавающей точкой");
    EXPECT_STREQ(OverflowError().what(), "Переполнение в вычислениях с плавающей точкой");
    EXPECT_STREQ(IntDivByZeroError().what(), "Целочисленное деление на ноль");
}

TEST(CheckedMath, NormalResults)
{
    EXPECT_EQ(Exp(-20000), 0.0L); // underflow is silent
    EXPECT_EQ(Sqrt(0), 0.0L);
    EXPECT_NEAR(double(PowerExpLn(2, 10)), 1024.0, 1e-12);
    EXPECT_EQ(Div(1, 4), 0.25L);
    // Integer division truncates towards zero: -7 / 2 gives -3.
    EXPECT_EQ(IntDiv(-7, 2), -3);
}

TEST(Round, HalfToEven)
{
    struct Case {
        long double x;
        int64_t r;
    };
    // Halves go to the even neighbour, 12.5 to 12 and 37.5 to 38; other values go to the nearest,
    // -2.6 to -3.
    const Case cases[] = {{0.5L, 0}, {1.5L, 2}, {2.5L, 2}, {-0.5L, 0}, {-1.5L, -2}, {12.5L, 12},
                          {37.5L, 38}, {2.4999L, 2}, {-2.6L, -3}, {87.5L, 88}, {62.5L, 62}};
    for (const auto& c : cases)
        EXPECT_EQ(Round(c.x), c.r) << double(c.x);
}
