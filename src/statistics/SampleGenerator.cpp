/*
 * Builds a grouped size sample from a distribution law: k = Round(sqrt(N)) classes of equal width
 * h, each holding the upper bound of its class and the count that the law's density times h times
 * N gives there. The classes are built in a heap record and copied into Sample only after every
 * count has passed its range check, so a throw leaves Sample as it was.
 */
#include "SampleGenerator.h"

#include "core/CheckedMath.h"

#include <cmath>
#include <memory>

namespace druvik {

uint16_t SampleClassCount(uint16_t N)
{
    return static_cast<uint16_t>(Round(std::sqrt(static_cast<long double>(N))));
}

void GenerateSample(TDistribFunc f, Real48 P1, Real48 P2, Real48 dmin, Real48 dmax, uint16_t N,
                    TSizeSample& Sample)
{
    if (N < 1)
        throw std::invalid_argument("the number of particles must be at least 1");
    if (!(static_cast<long double>(dmin) < static_cast<long double>(dmax)))
        throw std::invalid_argument("the lower diameter must be less than the upper");

    const uint16_t k = SampleClassCount(N);
    const Real48 h = Div(Sub(dmax, dmin), k);
    const long double lower = Sub(dmin, h);
    // Example: N = 100, dmin = 1 and dmax = 11 give k = 10 and h = 1, so lower is 0; since that is
    // not above zero, start is 0 and Values runs 1, 2, ..., 10.
    const Real48 start = lower > 0 ? Real48(lower) : Real48(0);

    auto result = std::make_unique<TSizeSample>();
    for (uint16_t j = 1; j <= k; ++j) {
        const Real48 value = Add(start, Mul(h, j));
        const long double expected = Mul(Mul(f(P1, P2, value), h), N);
        const int64_t count = Round(expected);
        if (count < 0 || count > 65535)
            throw SampleCountError("a class count outside 0..65535");
        result->Values[j] = value;
        result->Counts[j] = static_cast<uint16_t>(count);
    }
    result->Count = k;

    Sample.Count = result->Count;
    for (uint16_t j = 1; j <= k; ++j) {
        Sample.Values[j] = result->Values[j];
        Sample.Counts[j] = result->Counts[j];
    }
}

} // namespace druvik
