#pragma once
// The size sample: a list of particle sizes with the number of particles of each,
// and its byte image, the ".dru" sample file.
#include "core/Real48.h"

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace druvik {

constexpr int MaxSampleEntries = 10000;
constexpr size_t DruFileSize = 80016;
constexpr size_t DruHeadSize = 14; // 12 reserved bytes and the count

// Entries are indexed from 1 to Count, as everywhere in the program; index 0 is unused.
using SampleValues = std::array<Real48, MaxSampleEntries + 1>;
using SampleCounts = std::array<uint16_t, MaxSampleEntries + 1>;

struct TSizeSample {
    std::array<uint8_t, 12> Reserved{};
    uint16_t Count = 0;
    SampleValues Values{};
    SampleCounts Counts{};
    std::array<uint8_t, 2> Filler{};
};

// The smallest / largest of Values[1..Count]; Values[1] for a Count of 0 or 1.
Real48 SampleMin(uint16_t Count, const SampleValues& Values);
Real48 SampleMax(uint16_t Count, const SampleValues& Values);
// Count-weighted mean; a sample without particles raises the invalid-operation error.
double SampleMean(const TSizeSample& Sample);
// The total of particles: the true sum of the 16-bit counts (at most
// 10000 x 65535), never wrapped.
uint32_t SumCounts(int Count, const SampleCounts& Counts);
// Plain sum of the values, rounded to Real48 after each addition.
Real48 SumValues(int Count, const SampleValues& Values);

// A file that is no sample file.
class DruFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The full 80016-byte image, with zeros in Reserved, in Filler and
// in every entry above Count.
std::vector<uint8_t> EncodeDru(const TSizeSample& Sample);
// Reads a file image of S = 16 + 8N bytes (N <= 10000): the head, 3(S-16)/4 bytes of
// values and (S-16)/4 bytes of counts. Count is clamped to the entries present.
// Throws DruFormatError for any other size.
TSizeSample DecodeDru(const uint8_t* data, size_t size);
inline TSizeSample DecodeDru(const std::vector<uint8_t>& bytes)
{
    return DecodeDru(bytes.data(), bytes.size());
}

} // namespace druvik
