// The ".dru" sample file as bytes: which lengths are sample files and how each is read.
#include "core/SizeSample.h"

#include <gtest/gtest.h>

#include <vector>

using namespace druvik;

namespace {

// A file of 16 + 8N bytes laid out by hand: the head claiming Claimed entries, N values
// (entry i is i / 4), N counts (entry i is 2i + 1) and the two filler bytes.
std::vector<uint8_t> DruOfLength(int N, uint16_t Claimed)
{
    std::vector<uint8_t> f(16 + 8 * size_t(N), 0);
    f[12] = uint8_t(Claimed & 0xFF);
    f[13] = uint8_t(Claimed >> 8);
    for (int i = 1; i <= N; ++i) {
        Real48(i / 4.0).ToBytes(&f[14 + 6 * size_t(i - 1)]);
        const uint16_t c = uint16_t(2 * i + 1);
        f[14 + 6 * size_t(N) + 2 * size_t(i - 1)] = uint8_t(c & 0xFF);
        f[14 + 6 * size_t(N) + 2 * size_t(i - 1) + 1] = uint8_t(c >> 8);
    }
    f[f.size() - 2] = 0xA5; // the filler is copied through
    f[f.size() - 1] = 0x5A;
    return f;
}

} // namespace

TEST(DruFile, EveryLengthOf16Plus8NReadsItsNEntries)
{
    for (int N = 0; N <= MaxSampleEntries; ++N) {
        const TSizeSample s = DecodeDru(DruOfLength(N, uint16_t(MaxSampleEntries)));
        // The head claims 10000; the file holds N.
        ASSERT_EQ(s.Count, N);
        ASSERT_EQ(s.Filler[0], 0xA5) << N;
        ASSERT_EQ(s.Filler[1], 0x5A) << N;
        if (N == 0)
            continue;
        ASSERT_EQ(s.Values[1].value(), 0.25) << N;
        ASSERT_EQ(s.Counts[1], 3) << N;
        ASSERT_EQ(s.Values[N].value(), N / 4.0) << N;
        ASSERT_EQ(s.Counts[N], 2 * N + 1) << N;
        if (N < MaxSampleEntries) {
            ASSERT_EQ(s.Values[N + 1].value(), 0.0) << N;
            ASSERT_EQ(s.Counts[N + 1], 0) << N;
        }
    }
    // Every entry of a whole file, where the head claims fewer than it holds.
    const TSizeSample whole = DecodeDru(DruOfLength(MaxSampleEntries, 3));
    EXPECT_EQ(whole.Count, 3);
    for (int i = 1; i <= MaxSampleEntries; ++i) {
        ASSERT_EQ(whole.Values[i].value(), i / 4.0) << i;
        ASSERT_EQ(whole.Counts[i], 2 * i + 1) << i;
    }
}

TEST(DruFile, EveryOtherLengthIsRefused)
{
    // A copy cut short anywhere, or a file with bytes added: no sample file.
    const std::vector<uint8_t> whole = DruOfLength(MaxSampleEntries, 7);
    for (size_t size = 0; size <= whole.size() + 8; ++size) {
        if (size >= 16 && size <= DruFileSize && (size - 16) % 8 == 0)
            continue;
        std::vector<uint8_t> cut(whole.begin(), whole.begin() + ptrdiff_t(std::min(size, whole.size())));
        cut.resize(size, 0);
        ASSERT_THROW(DecodeDru(cut), DruFormatError) << size << " bytes";
    }
}
