#pragma once
// Extended-precision arithmetic that raises the floating-point errors at the step
// where they happen instead of letting an infinity or a NaN travel on. Underflow
// gives 0 silently. Nothing here relies on hardware traps.
#include <cstdint>

namespace druvik {

// Checks a finished result: NaN raises the invalid-operation error, an infinity
// the overflow error. Returns the value unchanged otherwise.
long double Checked(long double x);

long double Add(long double a, long double b);
long double Sub(long double a, long double b);
long double Mul(long double a, long double b);
// 0/0 invalid operation; x/0 division by zero; an infinite quotient overflow.
long double Div(long double a, long double b);
// ln 0 division by zero; ln of a negative number invalid operation.
long double Ln(long double x);
// Overflow for too large a result; underflow gives 0.
long double Exp(long double x);
// The square root of a negative number is an invalid operation.
long double Sqrt(long double x);
// Base to a real exponent through exp(exponent * ln(base)); base <= 0 fails as ln does.
long double PowerExpLn(long double base, long double exponent);
// Integer division; a zero divisor raises the integer division error.
int64_t IntDiv(int64_t a, int64_t b);
int64_t IntMod(int64_t a, int64_t b);
// Truncation and rounding to a 64-bit integer; out of range is an invalid operation.
int64_t Trunc(long double x);
// Rounds half to even, as the program rounds everywhere.
int64_t Round(long double x);

// Integer sums and products that say when the exact result does not fit in 64 bits
// (false, Result unchanged) instead of wrapping around, for sizes read from files.
inline bool CheckedAdd(int64_t a, int64_t b, int64_t& Result)
{
    int64_t r;
    if (__builtin_add_overflow(a, b, &r))
        return false;
    Result = r;
    return true;
}
inline bool CheckedMul(int64_t a, int64_t b, int64_t& Result)
{
    int64_t r;
    if (__builtin_mul_overflow(a, b, &r))
        return false;
    Result = r;
    return true;
}

} // namespace druvik
