/*
 * Picks the widest instruction set the running processor supports. The processor is probed once
 * through the compiler's CPU builtins, and the function-local static keeps that answer for every
 * later call.
 */
#include "InstructionSets.h"

namespace druvik {

InstructionSet WidestInstructionSet()
{
    static const InstructionSet widest = [] {
        __builtin_cpu_init();
        if (!__builtin_cpu_supports("avx2"))
            return InstructionSet::Baseline;
        // Avx512 is chosen only when all five subsets are present; otherwise Avx2 is returned,
        // since avx2 is already confirmed.
        if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
            __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq") &&
            __builtin_cpu_supports("avx512cd"))
            return InstructionSet::Avx512;
        return InstructionSet::Avx2;
    }();
    return widest;
}

} // namespace druvik
