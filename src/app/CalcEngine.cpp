#include "CalcEngine.h"

#include "core/CheckedMath.h"
#include "core/FpErrors.h"
#include "core/NumberText.h"

#include <cmath>
#include <stdexcept>

namespace druvik {

namespace {

// Stores an extended result in the 8-byte accumulator: beyond its range is an
// overflow, below it gives 0.
double StoreDouble(long double value)
{
    const double stored = static_cast<double>(Checked(value));
    if (std::isinf(stored))
        throw OverflowError();
    return stored;
}

} // namespace

void CalcEngine::Digit(int digit)
{
    const char c = static_cast<char>('0' + digit);
    if (!CalcEntering) {
        Display = std::string(1, c);
        CalcEntering = true;
    } else if (digit != 0 || Display != "0") {
        Display += c;
    }
}

void CalcEngine::Comma()
{
    // The key writes the separator the numbers are read and shown with.
    const char separator = DecimalSeparator();
    if (Display == "0") {
        Display = std::string("0") + separator;
        CalcEntering = true;
    }
    if (Display.find(separator) == std::string::npos)
        Display += separator;
}

void CalcEngine::Binary(int op)
{
    if (CalcEntering) {
        Calculate();
        CalcEntering = false;
    }
    CalcOp = op;
}

void CalcEngine::Unary(int op)
{
    const int previous = CalcOp;
    CalcOp = op;
    try {
        Calculate();
    } catch (...) {
        CalcOp = previous; // a display that is not a number changes nothing
        throw;
    }
    CalcEntering = false;
}

void CalcEngine::Clear()
{
    Display.assign(1, '0');
    CalcAcc = 0;
    CalcOp = OpEnter;
    CalcEntering = false;
}

void CalcEngine::Calculate()
{
    long double x = 0;
    if (!ParseNumber(Display, x))
        throw std::invalid_argument("'" + Display + "' не является допустимым числом");
    const long double acc = CalcAcc;
    try {
        switch (CalcOp) {
        case OpEnter: CalcAcc = StoreDouble(x); break;
        case OpPlus: CalcAcc = StoreDouble(Add(acc, x)); break;
        case OpMinus: CalcAcc = StoreDouble(Sub(acc, x)); break;
        case OpMult: CalcAcc = StoreDouble(Mul(acc, x)); break;
        case OpDiv: CalcAcc = StoreDouble(Div(acc, x)); break;
        case OpSqrt:
            if (x >= 0)
                CalcAcc = StoreDouble(Sqrt(x));
            break;
        case OpInvert:
            if (x != 0)
                CalcAcc = StoreDouble(Div(1, x));
            break;
        default: break;
        }
    } catch (const MathError&) {
        // Division by zero, overflow or an invalid operation: the accumulator stays.
        if (OnFailure)
            OnFailure();
    }
    Display = FormatGeneral(CalcAcc);
}

} // namespace druvik
