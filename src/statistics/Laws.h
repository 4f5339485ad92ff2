#pragma once
// The four particle-size distribution laws in their integral and differential
// forms, and the medians of the Gaudin-Andreev and Rosin-Rammler laws.
// Pure functions: arguments are widened exactly to extended precision, every step
// is checked (a failure throws one of the MathError kinds of core/FpErrors.h) and
// the result is stored back to six bytes.
#include "core/Real48.h"

namespace druvik {

// One law in one form: (first parameter, second parameter, size in micrometres).
using TDistribFunc = Real48 (*)(Real48 P1, Real48 P2, Real48 Size);

// Gaudin-Andreev: P1 = l (exponent), P2 = a (scale, µm).
Real48 GodenIntegral(Real48 P1, Real48 P2, Real48 Size);
Real48 GodenDifferential(Real48 P1, Real48 P2, Real48 Size);
// Rosin-Rammler: P1 = a (exponent), P2 = b (scale, µm).
Real48 RosinIntegral(Real48 P1, Real48 P2, Real48 Size);
Real48 RosinDifferential(Real48 P1, Real48 P2, Real48 Size);
// Normal: P1 = S (standard deviation, µm), P2 = d50 (µm).
Real48 NormIntegral(Real48 P1, Real48 P2, Real48 Size);
Real48 NormDifferential(Real48 P1, Real48 P2, Real48 Size);
// Log-normal: P1 = ln S, P2 = ln d50.
Real48 LogNormIntegral(Real48 P1, Real48 P2, Real48 Size);
Real48 LogNormDifferential(Real48 P1, Real48 P2, Real48 Size);

// The size at which the integral form reaches 0.5.
Real48 GodenMedian(Real48 P1, Real48 P2);
Real48 RosinMedian(Real48 P1, Real48 P2);

// The standard normal integral by the rational approximation 26.2.19 of
// Abramowitz and Stegun (absolute error below 1.5e-7), as the laws use it.
long double NormalIntegralApprox(Real48 z);

} // namespace druvik
