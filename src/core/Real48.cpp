#include "Real48.h"

#include "FpErrors.h"

#include <cmath>

namespace druvik {

double Real48::Round(long double x)
{
    if (std::isnan(x))
        throw InvalidOpError();
    if (std::isinf(x))
        throw OverflowError();
    if (x == 0.0L)
        return 0.0;
    const bool negative = std::signbit(x);
    long double a = negative ? -x : x;
    if (a < std::ldexp(1.0L, -128))
        return negative ? -0.0 : 0.0;
    int e = 0;
    long double m = std::frexp(a, &e); // a = m * 2^e, m in [0.5, 1)
    // Round straight from the 64-bit significand to 40 bits; adding 0.5 is exact here.
    long double scaled = std::ldexp(m, 40); // in [2^39, 2^40)
    long double q = std::floor(scaled + 0.5L);
    if (q >= std::ldexp(1.0L, 40)) {
        q = std::ldexp(1.0L, 39);
        ++e;
    }
    // value = q * 2^(e-40); as 1.f * 2^k, k = e - 1, and k must stay below 127.
    if (e - 1 >= 127)
        throw OverflowError();
    double r = static_cast<double>(std::ldexp(q, e - 40));
    return negative ? -r : r;
}

Real48::Real48(long double x) : FValue(Round(x)) {}

Real48 Real48::FromBytes(const uint8_t* b)
{
    Real48 r;
    if (b[0] == 0)
        return r;
    uint64_t frac = 0;
    for (int i = 5; i >= 1; --i)
        frac = (frac << 8) | b[i];
    const bool negative = (frac >> 39) & 1u;
    frac &= (uint64_t(1) << 39) - 1;
    const uint64_t sig = frac | (uint64_t(1) << 39); // 40 bits with the implied 1
    double v = std::ldexp(static_cast<double>(sig), int(b[0]) - 129 - 39);
    r.FValue = negative ? -v : v;
    return r;
}

void Real48::ToBytes(uint8_t* b) const
{
    for (int i = 0; i < 6; ++i)
        b[i] = 0;
    if (FValue == 0.0)
        return;
    const bool negative = std::signbit(FValue);
    int e = 0;
    double m = std::frexp(std::fabs(FValue), &e); // |v| = m * 2^e
    const uint64_t sig = static_cast<uint64_t>(std::ldexp(m, 40)); // exact: 40-bit significand
    const int k = e - 1; // |v| = 1.f * 2^k
    b[0] = static_cast<uint8_t>(k + 129);
    uint64_t frac = sig & ((uint64_t(1) << 39) - 1);
    if (negative)
        frac |= uint64_t(1) << 39;
    for (int i = 1; i <= 5; ++i) {
        b[i] = static_cast<uint8_t>(frac & 0xFF);
        frac >>= 8;
    }
}

std::array<uint8_t, 6> Real48::Bytes() const
{
    std::array<uint8_t, 6> b{};
    ToBytes(b.data());
    return b;
}

} // namespace druvik
