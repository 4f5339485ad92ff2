/*
 * Each operation first checks its operands for the cases that would yield NaN or an infinity and
 * throws the matching MathError. Checked then catches anything still left in the result. Sub goes
 * through Add, and PowerExpLn chains Ln, Mul and Exp, so the error comes from whichever step fails
 * first. The integer operations guard against a zero divisor and against INT64_MIN divided by -1.
 */
#include "CheckedMath.h"

#include "FpErrors.h"

#include <cfenv>
#include <cmath>

namespace druvik {

long double Checked(long double x)
{
    if (std::isnan(x))
        throw InvalidOpError();
    if (std::isinf(x))
        throw OverflowError();
    return x;
}

static long double CheckedOperands(long double a, long double b)
{
    if (std::isnan(a) || std::isnan(b))
        throw InvalidOpError();
    return 0;
}

long double Add(long double a, long double b)
{
    CheckedOperands(a, b);
    // Infinity plus an infinity of the other sign is NaN; it is reported as invalid, not as
    // overflow.
    if (std::isinf(a) && std::isinf(b) && std::signbit(a) != std::signbit(b))
        throw InvalidOpError();
    return Checked(a + b);
}

long double Sub(long double a, long double b)
{
    return Add(a, -b);
}

long double Mul(long double a, long double b)
{
    CheckedOperands(a, b);
    // Infinity times zero is NaN, so it is refused before multiplying.
    if ((std::isinf(a) && b == 0) || (std::isinf(b) && a == 0))
        throw InvalidOpError();
    return Checked(a * b);
}

long double Div(long double a, long double b)
{
    CheckedOperands(a, b);
    // Tells 0/0 (invalid) from x/0 (division by zero).
    if (b == 0) {
        if (a == 0)
            throw InvalidOpError();
        throw ZeroDivideError();
    }
    if (std::isinf(a) && std::isinf(b))
        throw InvalidOpError();
    return Checked(a / b);
}

long double Ln(long double x)
{
    if (std::isnan(x) || x < 0)
        throw InvalidOpError();
    if (x == 0)
        throw ZeroDivideError();
    return Checked(std::log(x));
}

long double Exp(long double x)
{
    if (std::isnan(x))
        throw InvalidOpError();
    long double r = std::exp(x);
    // Only an infinite result is refused, so a result that underflows to 0 goes through.
    if (std::isinf(r))
        throw OverflowError();
    return r; // underflow: 0 or a denormal, silently
}

long double Sqrt(long double x)
{
    if (std::isnan(x) || x < 0)
        throw InvalidOpError();
    return Checked(std::sqrt(x));
}

long double PowerExpLn(long double base, long double exponent)
{
    // Example: base 0 fails in Ln with ZeroDivideError, and a negative base with InvalidOpError.
    return Exp(Mul(exponent, Ln(base)));
}

int64_t IntDiv(int64_t a, int64_t b)
{
    if (b == 0)
        throw IntDivByZeroError();
    // INT64_MIN / -1 would be 2^63, which does not fit in int64_t.
    if (a == INT64_MIN && b == -1)
        throw OverflowError();
    return a / b;
}

int64_t IntMod(int64_t a, int64_t b)
{
    if (b == 0)
        throw IntDivByZeroError();
    // Every a % -1 is 0; answering directly keeps INT64_MIN % -1 from being evaluated.
    if (b == -1)
        return 0;
    return a % b;
}

static void CheckIntRange(long double r)
{
    // 2^63 is exact in long double; the range is [-2^63, 2^63).
    if (std::isnan(r) || r >= 9223372036854775808.0L || r < -9223372036854775808.0L)
        throw InvalidOpError();
}

int64_t Trunc(long double x)
{
    // Truncating first lets the range check test the integer that is converted, so 9.5 checks as
    // 9.
    long double r = std::trunc(x);
    CheckIntRange(r);
    return static_cast<int64_t>(r);
}

int64_t Round(long double x)
{
    // The default rounding mode is round to nearest, ties to even.
    long double r = std::nearbyint(x);
    // nearbyint follows the current rounding mode, so 2.5 gives 2 and 3.5 gives 4.
    CheckIntRange(r);
    return static_cast<int64_t>(r);
}

} // namespace druvik
