#pragma once
// The calculator's state and arithmetic, apart from its window: an accumulator, the
// pending operation and the display text, changed by the keys one at a time.
#include <functional>
#include <string>

namespace druvik {

class CalcEngine {
public:
    // The pending operation (CalcOp).
    enum Op { OpEnter = 0, OpPlus = 1, OpMinus = 2, OpMult = 3, OpDiv = 4, OpSqrt = 10, OpInvert = 11 };

    double CalcAcc = 0;        // the accumulator, an 8-byte float
    int CalcOp = OpEnter;      // the pending operation
    bool CalcEntering = false; // the display holds a number that the user is typing
    std::string Display = "0"; // the display text

    // Called when an arithmetic step fails (division by zero, overflow, invalid
    // operation); the accumulator keeps its value.
    std::function<void()> OnFailure;

    // A digit key 0..9.
    void Digit(int digit);
    // The decimal separator key.
    void Comma();
    // "+", "-", "*", "/" (OpPlus..OpDiv) and "=" (OpEnter).
    void Binary(int op);
    // "Sqrt" (OpSqrt) and "1/x" (OpInvert): applied at once to the display.
    void Unary(int op);
    // "c": everything back to the start.
    void Clear();
    // Applies the pending operation to the accumulator and the display's number and
    // shows the accumulator. A display that is not a number throws
    // std::invalid_argument and changes nothing.
    void Calculate();
};

} // namespace druvik
