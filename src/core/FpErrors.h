#pragma once
// Floating-point and integer arithmetic errors, raised at the step where they happen.
// The messages are the usual run-time library texts that a user of the program knows.
#include <stdexcept>
#include <string>

namespace druvik {

class MathError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Floating-point division by zero (x/0 with x != 0, ln 0).
class ZeroDivideError : public MathError {
public:
    ZeroDivideError() : MathError("Floating point division by zero") {}
};

// Invalid floating-point operation (0/0, ln or sqrt of a negative number, NaN).
class InvalidOpError : public MathError {
public:
    InvalidOpError() : MathError("Invalid floating point operation") {}
};

// Floating-point overflow (a result out of range, a six-byte store out of range).
class OverflowError : public MathError {
public:
    OverflowError() : MathError("Floating point overflow") {}
};

// Integer division by zero.
class IntDivByZeroError : public MathError {
public:
    IntDivByZeroError() : MathError("Division by zero") {}
};

} // namespace druvik
