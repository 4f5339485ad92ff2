// The row work of image/PointRows.h on the worker pool and the units of each
// instruction set.
#include "image/PointRows.h"

#include "image/kernels/InstructionSets.h"
#include "image/kernels/Parallel.h"
#include "image/kernels/PointRowKernels.h"

namespace druvik {

namespace {

// The AVX2 build of f where the processor has AVX2, the baseline one elsewhere.
template <class F>
F ForThisProcessor(F avx2, F baseline)
{
    return WidestInstructionSet() >= InstructionSet::Avx2 ? avx2 : baseline;
}

// The rows for this processor, chosen once, when the program starts.
const auto NegativeRows = ForThisProcessor(avx2::NegativeRow, baseline::NegativeRow);
const auto BlackWhiteRows = ForThisProcessor(avx2::BlackWhiteRow, baseline::BlackWhiteRow);
const auto SplitRows = ForThisProcessor(avx2::SplitRow, baseline::SplitRow);

} // namespace

void EachRowBand(int W, int H, const std::function<void(int, int)>& Rows)
{
    parallel::Ranges(H, parallel::Workers(), parallel::RowsPerPart(W), Rows);
}

void NegativeRow(const uint32_t* __restrict in, uint32_t* __restrict out, int n)
{
    NegativeRows(in, out, n);
}

void BlackWhiteRow(const uint32_t* __restrict in, uint32_t* __restrict out, int n, int32_t threshold)
{
    BlackWhiteRows(in, out, n, threshold);
}

void SplitRow(const uint32_t* __restrict in, uint32_t* __restrict out, int n, int32_t bound, bool below, bool never)
{
    SplitRows(in, out, n, bound, below, never);
}

} // namespace druvik
