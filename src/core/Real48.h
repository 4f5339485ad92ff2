#pragma once
// The six-byte real of sample sizes, law parameters, results and the calibration.
// A Real48 holds a value exactly representable in six bytes (40-bit significand,
// binary exponent -128..126). Every store rounds to nearest, ties away from zero;
// magnitudes below 2^-128 become 0; magnitudes that round to 2^127 or more raise
// the overflow error. Widening to long double is exact.
#include <array>
#include <cfloat>
#include <cstdint>

static_assert(LDBL_MANT_DIG == 64, "the numerics need the 80-bit extended long double");

namespace druvik {

class Real48 {
public:
    constexpr Real48() = default;
    // Storing: rounds to the six-byte format (may throw OverflowError / InvalidOpError).
    Real48(long double x); // NOLINT(google-explicit-constructor): a store, as in assignment
    Real48(double x) : Real48(static_cast<long double>(x)) {}
    Real48(int x) : Real48(static_cast<long double>(x)) {}

    // Widening: exact.
    operator long double() const { return FValue; } // NOLINT(google-explicit-constructor)
    double value() const { return FValue; }

    // The ".dru" byte codec: byte 0 exponent with bias 129 (0 means the value 0),
    // bytes 1..5 the 39-bit fraction, least significant first, sign in bit 7 of byte 5.
    static Real48 FromBytes(const uint8_t* b);
    void ToBytes(uint8_t* b) const;
    std::array<uint8_t, 6> Bytes() const;

    // The rounding of a store, without building a Real48.
    static double Round(long double x);

private:
    double FValue = 0.0;
};

} // namespace druvik
