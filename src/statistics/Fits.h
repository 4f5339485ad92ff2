#pragma once
// Fits of the four distribution laws to a sample and its cumulative fractions.
// Each fit finds the law's two parameters and the integral error Q, the sum over
// the entries of (cumulative fraction - integral form)^2. Sums, search variables
// and outputs are six-byte values stored at every step; a failing step throws a
// MathError and leaves the outputs as stored so far.
#include "core/SizeSample.h"

#include <vector>

namespace druvik {

// Six-byte reals indexed from 1 like the sample's values.
using RealArray = std::array<Real48, MaxSampleEntries + 1>;

// Gaudin-Andreev by least squares on ln y = l ln d + ln 0.8 - l ln a: P1 = l, P2 = a.
void FitGoden(const TSizeSample& Sample, const RealArray& Cumulative, Real48& P1, Real48& P2, Real48& Q);
// Rosin-Rammler by least squares on ln(-ln(1 - y)) = a ln d - a ln b: P1 = a, P2 = b.
void FitRosin(const TSizeSample& Sample, const RealArray& Cumulative, Real48& P1, Real48& P2, Real48& Q);
// Normal by moments: P2 the plain mean of the sizes, P1 the deviation weighted by the counts.
void FitNorm(const TSizeSample& Sample, const RealArray& Cumulative, Real48& P1, Real48& P2, Real48& Q);
// Log-normal by probits found with a running normal integral: P1 = ln S, P2 = ln d50.
void FitLogNorm(const TSizeSample& Sample, const RealArray& Cumulative, Real48& P1, Real48& P2, Real48& Q);

// The probit points of the log-normal fit for entries 1..n: the z at which the
// running integral comes within 0.001 of each cumulative fraction (or where it
// stood after 50 steps); z and the integral carry over from entry to entry.
// steps, when given, receives the number of steps taken for each entry.
std::vector<Real48> ProbitPoints(int n, const RealArray& Cumulative, std::vector<int>* steps = nullptr);

} // namespace druvik
