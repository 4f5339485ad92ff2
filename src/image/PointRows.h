#pragma once
// Work on whole pictures row by row, for the operations that map each pixel on
// its own: bands of rows spread over the cores the program may use, and the
// rows of the point operations (negative, black-and-white, split by shades),
// built for AVX2 and for the baseline: the AVX2 rows where the processor has
// AVX2 (AVX-512 included), the baseline ones elsewhere, chosen once when the
// program starts. The worker pool and the per-instruction-set units behind
// them lie in image/kernels.
#include <cstdint>
#include <functional>

namespace druvik {

// Runs Rows(From, To) for bands of the H rows of a picture W pixels wide, on
// the pool's threads and the calling one, and returns when every band has run.
// Bands of fewer pixels than are worth a thread are not split off. Rows must not
// throw: it runs on worker threads.
void EachRowBand(int W, int H, const std::function<void(int From, int To)>& Rows);

// $FFFFFF - c: each channel becomes 255 minus itself. in and out are n Qt pixels.
void NegativeRow(const uint32_t* __restrict in, uint32_t* __restrict out, int n);
// White where the colour (as a signed whole number) is above threshold, black elsewhere.
void BlackWhiteRow(const uint32_t* __restrict in, uint32_t* __restrict out, int n, int32_t threshold);
// White where (c < bound) == below, unless never; otherwise the pixel as it is.
void SplitRow(const uint32_t* __restrict in, uint32_t* __restrict out, int n, int32_t bound, bool below, bool never);

} // namespace druvik
