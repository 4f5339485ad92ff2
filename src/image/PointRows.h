#pragma once
// The rows of the point operations (negative, black-and-white, split by
// shades): plain loops that the compiler vectorises, built for each instruction
// set (PointRows.simd.h) and chosen when the program first uses them.
#include "image/InstructionSets.h"

#include <cstdint>

namespace druvik {

namespace baseline {
// $FFFFFF - c: each channel becomes 255 minus itself.
void NegativeRow(const uint32_t* __restrict in, uint32_t* __restrict out, int n);
void BlackWhiteRow(const uint32_t* __restrict in, uint32_t* __restrict out, int n, int32_t threshold);
// White where (c < bound) == below, unless never; otherwise the pixel as it is.
void SplitRow(const uint32_t* __restrict in, uint32_t* __restrict out, int n, int32_t bound, bool below, bool never);
} // namespace baseline

namespace avx2 {
void NegativeRow(const uint32_t* __restrict in, uint32_t* __restrict out, int n);
void BlackWhiteRow(const uint32_t* __restrict in, uint32_t* __restrict out, int n, int32_t threshold);
void SplitRow(const uint32_t* __restrict in, uint32_t* __restrict out, int n, int32_t bound, bool below, bool never);
} // namespace avx2

// The build of f for the widest instruction set the processor has.
template <class F>
F ForThisProcessor(F avx2, F baseline)
{
    return WidestInstructionSet() >= InstructionSet::Avx2 ? avx2 : baseline;
}

} // namespace druvik
