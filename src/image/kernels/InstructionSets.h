#pragma once
// The instruction sets the picture kernels are built for, one unit each
// (druvik_dispatched() in image/CMakeLists.txt), and the one this processor
// runs. The order is that of their width.

namespace druvik {

enum class InstructionSet {
    Baseline, // x86-64 with SSE2: every processor
    Avx2,
    Avx512, // F, BW, VL, DQ and CD: what the avx512 units are built with
};

// The widest set of those above that the processor has; asked of the processor once.
InstructionSet WidestInstructionSet();

} // namespace druvik
