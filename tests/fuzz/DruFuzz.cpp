// libFuzzer target: the ".dru" sample reader. A file that reads must write and read back
// to the same sample.
#include "core/SizeSample.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    druvik::TSizeSample sample;
    try {
        sample = druvik::DecodeDru(data, size);
    } catch (const druvik::DruFormatError&) {
        return 0;
    }
    const std::vector<uint8_t> bytes = druvik::EncodeDru(sample);
    if (bytes.size() != druvik::DruFileSize) {
        std::fprintf(stderr, "written sample is %zu bytes\n", bytes.size());
        std::abort();
    }
    const druvik::TSizeSample back = druvik::DecodeDru(bytes);
    if (back.Count != sample.Count) {
        std::fprintf(stderr, "count changed\n");
        std::abort();
    }
    for (int i = 1; i <= sample.Count; ++i)
        if (double(back.Values[i]) != double(sample.Values[i]) || back.Counts[i] != sample.Counts[i]) {
            std::fprintf(stderr, "entry %d changed\n", i);
            std::abort();
        }
    return 0;
}
