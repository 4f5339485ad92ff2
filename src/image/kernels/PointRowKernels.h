#pragma once
// The rows of the point operations as each instruction set's unit builds them
// (PointRows.simd.h); PointRows.cpp picks one for the processor.
#include <cstdint>

namespace druvik {

namespace baseline {
void NegativeRow(const uint32_t* __restrict in, uint32_t* __restrict out, int n);
void BlackWhiteRow(const uint32_t* __restrict in, uint32_t* __restrict out, int n, int32_t threshold);
void SplitRow(const uint32_t* __restrict in, uint32_t* __restrict out, int n, int32_t bound, bool below, bool never);
} // namespace baseline

namespace avx2 {
void NegativeRow(const uint32_t* __restrict in, uint32_t* __restrict out, int n);
void BlackWhiteRow(const uint32_t* __restrict in, uint32_t* __restrict out, int n, int32_t threshold);
void SplitRow(const uint32_t* __restrict in, uint32_t* __restrict out, int n, int32_t bound, bool below, bool never);
} // namespace avx2

} // namespace druvik
