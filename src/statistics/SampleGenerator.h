#pragma once
// A grouped size sample formed from a distribution law instead of from a picture:
// the diameter range is cut into classes and each class gets the number of
// particles that the law's density predicts at its upper bound.
#include "core/Real48.h"
#include "core/SizeSample.h"
#include "statistics/Laws.h"

#include <cstdint>
#include <stdexcept>

namespace druvik {

// A count that does not fit the 16-bit count field (a negative density, as a
// negative exponent gives, or more than 65535 particles in one class).
class SampleCountError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The number of classes for N particles: Round(sqrt(N)).
uint16_t SampleClassCount(uint16_t N);

// Fills Sample with Round(sqrt(N)) classes of width h = (dmax - dmin) / k, the
// first starting one width below dmin but not below zero; Values[j] is the upper
// bound of class j and Counts[j] = Round(f(P1, P2, Values[j]) * h * N).
// Requires 1 <= N and dmin < dmax (std::invalid_argument otherwise). A failure of
// the law or of the arithmetic raises its MathError; a count outside 0..65535
// raises SampleCountError. Sample is left alone on any failure.
void GenerateSample(TDistribFunc f, Real48 P1, Real48 P2, Real48 dmin, Real48 dmax, uint16_t N,
                    TSizeSample& Sample);

} // namespace druvik
