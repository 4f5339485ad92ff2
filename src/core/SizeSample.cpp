/*
 * Computes count-weighted statistics over the 1-based entries of a size sample and turns a
 * TSizeSample into its .dru byte image and back. Each loop bounds Count by MaxSampleEntries, so a
 * larger stored Count never reads past the arrays. EncodeDru always writes the full fixed-size
 * image. DecodeDru accepts any 16 + 8N length, places the counts right after the values it holds,
 * and clamps Count to what was read.
 */
#include "SizeSample.h"

#include "core/CheckedMath.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace druvik {

Real48 SampleMin(uint16_t Count, const SampleValues& Values)
{
    Real48 m = Values[1];
    for (int i = 2; i <= std::min<int>(Count, MaxSampleEntries); ++i)
        if (Values[i] <= m)
            m = Values[i];
    return m;
}

Real48 SampleMax(uint16_t Count, const SampleValues& Values)
{
    Real48 m = Values[1];
    for (int i = 2; i <= std::min<int>(Count, MaxSampleEntries); ++i)
        if (Values[i] >= m)
            m = Values[i];
    return m;
}

double SampleMean(const TSizeSample& Sample)
{
    int32_t particles = 0;
    Real48 weighted = 0;
    const int n = std::min<int>(Sample.Count, MaxSampleEntries);
    for (int i = 1; i <= n; ++i) {
        // An int32_t is enough here: the total is at most 10000 × 65535 = 655,350,000, which is
        // below 2^31.
        particles += Sample.Counts[i];
        weighted = Add(weighted, Mul(Sample.Values[i], Sample.Counts[i]));
    }
    return static_cast<double>(Checked(Div(weighted, particles)));
}

uint32_t SumCounts(int Count, const SampleCounts& Counts)
{
    uint32_t s = 0;
    for (int i = 1; i <= std::min(Count, MaxSampleEntries); ++i)
        s += Counts[i];
    return s;
}

Real48 SumValues(int Count, const SampleValues& Values)
{
    Real48 s = 0;
    for (int i = 1; i <= std::min(Count, MaxSampleEntries); ++i)
        s = Add(s, Values[i]);
    return s;
}

std::vector<uint8_t> EncodeDru(const TSizeSample& Sample)
{
    std::vector<uint8_t> out(DruFileSize, 0);
    const int n = std::min<int>(Sample.Count, MaxSampleEntries);
    out[12] = static_cast<uint8_t>(Sample.Count & 0xFF);
    // Count is written as stored, little-endian, even when it is above MaxSampleEntries. Only the
    // first n entries are written, and the rest stay zero.
    out[13] = static_cast<uint8_t>(Sample.Count >> 8);
    for (int i = 1; i <= n; ++i) {
        Sample.Values[i].ToBytes(&out[14 + 6 * (i - 1)]);
        // Counts start at 60014 = 14 + 10000 × 6, after room for every value. A full image
        // therefore ends its counts at 80013, and its last two bytes stay zero.
        out[60014 + 2 * (i - 1)] = static_cast<uint8_t>(Sample.Counts[i] & 0xFF);
        out[60014 + 2 * (i - 1) + 1] = static_cast<uint8_t>(Sample.Counts[i] >> 8);
    }
    return out;
}

TSizeSample DecodeDru(const uint8_t* data, size_t size)
{
    if (size < 16)
        throw DruFormatError("Файл слишком короткий для файла данных");
    if (size > DruFileSize)
        throw DruFormatError("Файл слишком длинный для файла данных");
    // A sample file holds whole entries of 8 bytes after its 16; any other length is a file
    // cut short (an interrupted copy) or no sample file at all.
    if ((size - 16) % 8 != 0)
        throw DruFormatError("Длина файла, " + std::to_string(size)
                             + " байт, не равна 16 + 8N: файл обрезан или поврежден");
    TSizeSample s;
    std::memcpy(s.Reserved.data(), data, 12);
    s.Count = static_cast<uint16_t>(data[12] | (data[13] << 8));
    const size_t body = size - 16;
    // Because body is 8N, values take 6N bytes and counts take 2N. Size 40 gives a body of 24,
    // with 3 values in 18 bytes and 3 counts in 6. For 80016 bytes the counts begin at 60014,
    // where EncodeDru puts them.
    const size_t valueBytes = 3 * body / 4;
    const size_t countBytes = body / 4;
    const int valuesHeld = static_cast<int>(valueBytes / 6);
    const int countsHeld = static_cast<int>(countBytes / 2);
    const uint8_t* values = data + DruHeadSize;
    const uint8_t* counts = values + valueBytes;
    for (int i = 1; i <= valuesHeld; ++i)
        s.Values[i] = Real48::FromBytes(values + 6 * (i - 1));
    for (int i = 1; i <= countsHeld; ++i)
        s.Counts[i] = static_cast<uint16_t>(counts[2 * (i - 1)] | (counts[2 * (i - 1) + 1] << 8));
    // Filler: the two bytes after the counts, where the file holds them.
    if (DruHeadSize + valueBytes + countBytes + 2 <= size)
        std::memcpy(s.Filler.data(), counts + countBytes, 2);
    const int held = std::min({valuesHeld, countsHeld, MaxSampleEntries});
    // A head that claims 50 entries in a 40-byte file ends with Count 3.
    s.Count = static_cast<uint16_t>(std::min<int>(s.Count, held));
    return s;
}

} // namespace druvik
