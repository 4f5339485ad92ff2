#pragma once
// Floating-point and integer arithmetic errors, raised at the step where they happen.
// The messages are Russian, as every text the program shows its user.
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
    ZeroDivideError() : MathError("Деление на ноль в вычислениях с плавающей точкой") {}
};

// Invalid floating-point operation (0/0, ln or sqrt of a negative number, NaN).
class InvalidOpError : public MathError {
public:
    InvalidOpError() : MathError("Недопустимая операция в вычислениях с плавающей точкой") {}
};

// Floating-point overflow (a result out of range, a six-byte store out of range).
class OverflowError : public MathError {
public:
    OverflowError() : MathError("Переполнение в вычислениях с плавающей точкой") {}
};

// Integer division by zero.
class IntDivByZeroError : public MathError {
public:
    IntDivByZeroError() : MathError("Целочисленное деление на ноль") {}
};

} // namespace druvik
