// The rows of the point operations, built once for each instruction set (see
// Median3x3.simd.h).
#ifndef DRUVIK_SIMD_NAMESPACE
#error "PointRows.simd.h is built through druvik_dispatched() only"
#endif

#include "core/Colors.h"
#include "image/kernels/PointRowKernels.h"

namespace druvik::DRUVIK_SIMD_NAMESPACE {

namespace {

constexpr uint32_t QtBlack = 0xFF000000u;
constexpr uint32_t QtWhite = 0xFFFFFFFFu;

} // namespace

// XOR with 0x00FFFFFF inverts the low three bytes and keeps the top one: 0xFF102030 becomes
// 0xFFEFDFCF.
void NegativeRow(const uint32_t* __restrict in, uint32_t* __restrict out, int n)
{
    for (int x = 0; x < n; ++x)
        out[x] = in[x] ^ 0x00FFFFFFu;
}

void BlackWhiteRow(const uint32_t* __restrict in, uint32_t* __restrict out, int n, int32_t threshold)
{
    // The comparison is signed and strict: a value equal to threshold gives QtBlack.
    for (int x = 0; x < n; ++x)
        out[x] = int32_t(PixelToColor(in[x])) > threshold ? QtWhite : QtBlack;
}

void SplitRow(const uint32_t* __restrict in, uint32_t* __restrict out, int n, int32_t bound, bool below, bool never)
{
    // With never set, the OR adds nothing but the top byte of QtBlack.
    const uint32_t white = never ? 0u : QtWhite;
    // QtWhite is ORed in where (value < bound) equals below: below true whitens values under
    // bound, false those at or above it.
    for (int x = 0; x < n; ++x)
        out[x] = in[x] | QtBlack | ((int32_t(PixelToColor(in[x])) < bound) == below ? white : 0u);
}

} // namespace druvik::DRUVIK_SIMD_NAMESPACE
