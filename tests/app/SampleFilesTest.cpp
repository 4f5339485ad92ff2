/*
 * Checks how a size sample becomes text and a ".dru" file and is read back, and how one sample is
 * appended to another. DruBytes builds the expected binary image by hand, apart from the writer,
 * so WriteDruFile's output can be compared byte for byte and ReadDruFile can be fed files of
 * chosen length and Count; Put and Contents move those bytes through a QTemporaryDir. Tests that
 * switch the global decimal separator set it back to ',' since the other expectations are written
 * with commas.
 */
#include "app/SampleFiles.h"

#include "core/NumberText.h"
#include "support/NoReadOverride.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace druvik;

namespace {

// One value and its count; the value is stored in the six-byte Real48 form.
struct Entry {
    double value;
    uint16_t count;
};

// A ".dru" image laid out by hand: the 14-byte head, n six-byte values, n counts, 2 bytes.
QByteArray DruBytes(int n, uint16_t count, const std::vector<Entry>& entries)
{
    // Zero-filled so every byte not set below stays zero; for n = 10000 the image is 80016 bytes,
    // the size of the whole record the writer produces. entries must not outnumber n.
    QByteArray b(16 + 8 * n, '\0');
    // Count little-endian at bytes 12 and 13, e.g. 200 gives 0xC8 then 0x00.
    b[12] = static_cast<char>(count & 0xFF);
    b[13] = static_cast<char>(count >> 8);
    for (size_t i = 0; i < entries.size(); ++i) {
        // Slot i, counted from 0 while sample entries count from 1, starts at 14 + 6i.
        Real48(entries[i].value).ToBytes(reinterpret_cast<uint8_t*>(b.data()) + 14 + 6 * i);
        // The counts follow all n value slots: for n = 3 the second count (i = 1) sits at bytes 34
        // and 35.
        b[14 + 6 * n + 2 * i] = static_cast<char>(entries[i].count & 0xFF);
        b[14 + 6 * n + 2 * i + 1] = static_cast<char>(entries[i].count >> 8);
    }
    return b;
}

// A failed open is recorded but the path is still returned, so the read that follows reports the
// missing file too.
QString Put(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

QByteArray Contents(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

} // namespace

TEST(SampleText, GeneralFormatTabCountCrLfNoHeader)
{
    // 2^-16 is held exactly and is below 0.0001: the exponent form.
    const TSizeSample s = test::MakeSample({{12.5, 4}, {3, 1}, {0.0000152587890625, 65535}, {-0.25, 0}});
    // Each line is the value in general format, a tab, the count and CR LF, with no header line.
    EXPECT_EQ(SampleText(s), QByteArray("12,5\t4\r\n3\t1\r\n1,52587890625E-5\t65535\r\n-0,25\t0\r\n"));
    EXPECT_EQ(SampleText(TSizeSample{}), QByteArray());

    // The separator is global; it is set back afterwards because the failing EXPECT lines do not
    // end the test.
    SetDecimalSeparator('.');
    EXPECT_EQ(SampleText(test::MakeSample({{12.5, 4}})), QByteArray("12.5\t4\r\n"));
    SetDecimalSeparator(',');
}

TEST(SampleText, EntriesBeyondCountAreNotWritten)
{
    TSizeSample s = test::MakeSample({{1, 1}, {2, 2}});
    // Entry 3 lies beyond Count 2, so filling it must change nothing in the text.
    s.Values[3] = 7;
    s.Counts[3] = 7;
    EXPECT_EQ(SampleText(s), QByteArray("1\t1\r\n2\t2\r\n"));
}

TEST(SampleFiles, WrittenFilesHoldTheTextAndTheWholeRecord)
{
    QTemporaryDir dir;
    const TSizeSample s = test::MakeSample({{12.5, 4}, {0.125, 2}, {3, 1}});
    const QString txt = dir.filePath("a.txt");
    WriteSampleTextFile(txt, s);
    EXPECT_EQ(Contents(txt), QByteArray("12,5\t4\r\n0,125\t2\r\n3\t1\r\n"));

    const QString dru = dir.filePath("a.dru");
    WriteDruFile(dru, s);
    const QByteArray bytes = Contents(dru);
    // 16 + 8 × 10000: the writer always writes the full 10000-slot record, whatever the Count.
    ASSERT_EQ(bytes.size(), 80016);
    EXPECT_EQ(bytes, DruBytes(10000, 3, {{12.5, 4}, {0.125, 2}, {3, 1}}));

    // 12.5, 0.125 and 3 are exact binary fractions, so they survive Real48 unchanged and can be
    // compared with equality.
    const TSizeSample back = ReadDruFile(dru);
    ASSERT_EQ(back.Count, 3);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(back.Values[i].value(), s.Values[i].value());
        EXPECT_EQ(back.Counts[i], s.Counts[i]);
    }
}

TEST(SampleFiles, AFailedWriteKeepsTheOldFile)
{
    QTemporaryDir dir;
    // Parent folders that do not exist make the write fail and must leave no file behind.
    const QString missingFolder = dir.filePath("no/such/folder/a.dru");
    EXPECT_THROW(WriteDruFile(missingFolder, test::MakeSample({{1, 1}})), SampleFileError);
    EXPECT_FALSE(QFile::exists(missingFolder));

    // A name that is a folder cannot be replaced; the folder stays.
    QDir(dir.path()).mkdir("taken.txt");
    try {
        WriteSampleTextFile(dir.filePath("taken.txt"), test::MakeSample({{1, 1}}));
        // Reached only when the write did not throw.
        FAIL() << "no error";
    } catch (const SampleFileError& e) {
        EXPECT_TRUE(e.Message().contains("taken.txt")) << e.what();
    }
    EXPECT_TRUE(QFileInfo(dir.filePath("taken.txt")).isDir());
}

TEST(SampleFiles, ReadsWholeAndShortFiles)
{
    QTemporaryDir dir;
    // A whole record whose Count is 7: seven entries, the rest read but not counted.
    std::vector<Entry> many;
    for (int i = 1; i <= 9; ++i)
        many.push_back({i * 0.5, static_cast<uint16_t>(i)});
    TSizeSample whole = ReadDruFile(Put(dir, "whole.dru", DruBytes(10000, 7, many)));
    EXPECT_EQ(whole.Count, 7);
    EXPECT_EQ(whole.Values[7].value(), 3.5);
    EXPECT_EQ(whole.Counts[7], 7);
    // The ninth slot, 9 × 0.5 = 4.5, is read even though Count stops at 7.
    EXPECT_EQ(whole.Values[9].value(), 4.5);

    // 16 + 8 * 50 bytes: 50 values and 50 counts.
    std::vector<Entry> fifty;
    // 50 values: the 50th is 1.25 × 50 = 62.5 and its count 100 + 50 = 150.
    for (int i = 1; i <= 50; ++i)
        fifty.push_back({i * 1.25, static_cast<uint16_t>(100 + i)});
    TSizeSample s50 = ReadDruFile(Put(dir, "fifty.dru", DruBytes(50, 50, fifty)));
    ASSERT_EQ(s50.Count, 50);
    EXPECT_EQ(s50.Values[1].value(), 1.25);
    EXPECT_EQ(s50.Values[50].value(), 62.5);
    EXPECT_EQ(s50.Counts[50], 150);

    // A Count above what the file holds is cut to the entries present.
    EXPECT_EQ(ReadDruFile(Put(dir, "claims.dru", DruBytes(3, 200, {{1, 1}, {2, 1}, {3, 1}}))).Count, 3);
    // The bare head: no entries.
    EXPECT_EQ(ReadDruFile(Put(dir, "head.dru", DruBytes(0, 5, {}))).Count, 0);
}

TEST(SampleFiles, RefusesFilesThatAreNoSampleFiles)
{
    QTemporaryDir dir;
    // Sizes below the 16-byte minimum, above the 80016-byte full record, or not 16 plus a multiple
    // of 8: 41 leaves 25 bytes, 40003 leaves 39987.
    const struct {
        const char* name;
        QByteArray bytes;
    } bad[] = {
        {"empty.dru", QByteArray()},
        {"short.dru", QByteArray(15, '\1')},
        {"long.dru", QByteArray(80017, '\0')},
        {"huge.dru", QByteArray(200000, '\0')},
        // Copies cut short: not 16 + 8N bytes.
        {"cut17.dru", QByteArray(17, '\0')},
        {"cut41.dru", QByteArray(41, '\0')},
        {"cut80015.dru", QByteArray(80015, '\0')},
        {"cut40000.dru", QByteArray(40000 + 3, '\0')},
    };
    for (const auto& b : bad) {
        const QString path = Put(dir, b.name, b.bytes);
        try {
            ReadDruFile(path);
            // ADD_FAILURE rather than FAIL so the loop goes on to the remaining files.
            ADD_FAILURE() << b.name << " was read";
        } catch (const SampleFileError& e) {
            EXPECT_TRUE(e.Message().contains(b.name)) << e.what();
        }
    }
    try {
        ReadDruFile(dir.filePath("missing.dru"));
        ADD_FAILURE() << "a missing file was read";
    } catch (const SampleFileError& e) {
        // A missing file has its own message; the next test checks that a locked file gets a
        // different one.
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Файл не найден!"))) << e.what();
    }
    EXPECT_THROW(ReadDruFile(dir.path()), SampleFileError); // a folder
}

TEST(SampleFiles, AFileThatMayNotBeReadIsToldSoNotAsMissing)
{
    QTemporaryDir dir;
    const QString path = Put(dir, "locked.dru", DruBytes(1, 1, {{2, 3}}));
    // With no permissions left the file exists but cannot be opened; the check after it makes sure
    // this really holds before ReadDruFile is expected to fail.
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::Permissions()));
    test::NoReadOverride noOverride;
    ASSERT_FALSE(QFile(path).open(QIODevice::ReadOnly)) << "the file can still be read";
    try {
        ReadDruFile(path);
        ADD_FAILURE() << "a locked file was read";
    } catch (const SampleFileError& e) {
        EXPECT_FALSE(e.Message().startsWith(QStringLiteral("Файл не найден!"))) << e.what();
        EXPECT_TRUE(e.Message().contains(path)) << e.what();
    }
}

TEST(SampleFiles, AppendStopsAtTenThousandEntries)
{
    TSizeSample a;
    a.Count = 5000;
    for (int i = 1; i <= 5000; ++i) {
        a.Values[i] = 1;
        a.Counts[i] = 1;
    }
    TSizeSample b;
    b.Count = 6000;
    for (int i = 1; i <= 6000; ++i) {
        b.Values[i] = i;
        b.Counts[i] = 2;
    }
    // Only 5000 of b's 6000 entries fit under 10000; the return value is the number appended.
    EXPECT_EQ(AppendSample(a, b), 5000);
    EXPECT_EQ(a.Count, 10000);
    EXPECT_EQ(a.Values[5000].value(), 1.0);
    EXPECT_EQ(a.Values[5001].value(), 1.0);
    // Entry 5001 is b's first entry, value 1 and count 2; entry 10000 is b's 5000th.
    EXPECT_EQ(a.Counts[5001], 2);
    EXPECT_EQ(a.Values[10000].value(), 5000.0);
    // A full sample takes nothing more and keeps its Count.
    EXPECT_EQ(AppendSample(a, b), 0);
    EXPECT_EQ(a.Count, 10000);

    TSizeSample c = test::MakeSample({{1, 1}});
    EXPECT_EQ(AppendSample(c, test::MakeSample({{2, 3}, {4, 5}})), 2);
    ASSERT_EQ(c.Count, 3);
    EXPECT_EQ(c.Values[3].value(), 4.0);
    EXPECT_EQ(c.Counts[3], 5);
}
