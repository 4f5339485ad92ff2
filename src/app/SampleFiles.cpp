/*
 * Reads and writes sample files and turns every failure into a SampleFileError whose message names
 * the file with native separators. ReadDruFile opens through OpenRegularFile, reads at most one
 * byte past a whole record, and hands the bytes to DecodeDru. WriteDruFile encodes the record and
 * writes it whole. SampleText and AppendSample work on the 1-based Values and Counts arrays, with
 * Count clamped to MaxSampleEntries.
 */
#include "SampleFiles.h"

#include "core/NumberText.h"
#include "files/RegularFile.h"
#include "files/SystemError.h"
#include "files/WholeFile.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>

#include <unistd.h>

namespace druvik {

namespace {

QString Shown(const QString& fileName)
{
    return QDir::toNativeSeparators(fileName);
}

void WriteWhole(const QString& fileName, const QByteArray& bytes)
{
    QString reason;
    if (!WriteWholeFile(fileName, bytes, reason))
        throw SampleFileError(QStringLiteral("Не удалось записать файл %1:\n%2").arg(Shown(fileName), reason));
}

} // namespace

SampleFileError::SampleFileError(const QString& message) : std::runtime_error(message.toStdString()) {}

QByteArray SampleText(const TSizeSample& Sample)
{
    QByteArray out;
    // Entries are 1-based, so the loop runs from 1 to n; a Count above the limit only writes the
    // first MaxSampleEntries.
    const int n = std::min<int>(Sample.Count, MaxSampleEntries);
    for (int i = 1; i <= n; ++i) {
        // FormatGeneral uses the current decimal separator, so 0.5 is written as "0,5" under a
        // comma.
        out += FormatGeneral(Sample.Values[i]).c_str();
        out += '\t';
        out += QByteArray::number(Sample.Counts[i]);
        out += "\r\n";
    }
    return out;
}

TSizeSample ReadDruFile(const QString& FileName)
{
    QFile file;
    QString reason;
    // NotAFile passes its reason on as the whole message; the other failures get the file name in
    // front of it.
    switch (OpenRegularFile(FileName, file, reason)) {
    case FileOpenStatus::Opened:
        break;
    case FileOpenStatus::Missing:
        throw SampleFileError(QStringLiteral("Файл не найден!\n%1").arg(Shown(FileName)));
    case FileOpenStatus::NotAFile:
        throw SampleFileError(reason);
    case FileOpenStatus::Denied:
    case FileOpenStatus::Failed:
        throw SampleFileError(QStringLiteral("Не удалось открыть файл %1:\n%2").arg(Shown(FileName), reason));
    }
    // One byte more than a whole record is enough to tell a file that is too long. Read by
    // the system's call, so that a failure is told in the program's words for its number.
    QByteArray bytes(static_cast<qsizetype>(DruFileSize) + 1, '\0');
    qsizetype got = 0;
    // read may return fewer bytes than asked, so the loop keeps going until the buffer is full or
    // read returns 0 at the end of the file.
    while (got < bytes.size()) {
        const ssize_t n = ::read(file.handle(), bytes.data() + got, size_t(bytes.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw SampleFileError(QStringLiteral("Не удалось прочитать файл %1:\n%2")
                                      .arg(Shown(FileName), SystemErrorText(errno)));
        if (n == 0)
            break;
        got += n;
    }
    // The real length reaches DecodeDru: a file that is too long shows up as DruFileSize + 1
    // bytes.
    bytes.truncate(got);
    try {
        return DecodeDru(reinterpret_cast<const uint8_t*>(bytes.constData()),
                         static_cast<size_t>(bytes.size()));
    } catch (const DruFormatError& e) {
        throw SampleFileError(QStringLiteral("%1 не является файлом данных Druvik 2:\n%2")
                                  .arg(Shown(FileName), QString::fromUtf8(e.what())));
    }
}

void WriteDruFile(const QString& FileName, const TSizeSample& Sample)
{
    const std::vector<uint8_t> bytes = EncodeDru(Sample);
    WriteWhole(FileName, QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                    static_cast<qsizetype>(bytes.size())));
}

void WriteSampleTextFile(const QString& FileName, const TSizeSample& Sample)
{
    WriteWhole(FileName, SampleText(Sample));
}

int AppendSample(TSizeSample& Into, const TSizeSample& From)
{
    const int old = std::min<int>(Into.Count, MaxSampleEntries);
    // Example: Into.Count 9990 and From.Count 20 give total 10000, so 10 entries are appended and
    // 10 dropped.
    const int total = std::min(old + std::min<int>(From.Count, MaxSampleEntries), MaxSampleEntries);
    for (int i = old + 1; i <= total; ++i) {
        // From's entries start at index 1, so i - old runs 1, 2, and so on.
        Into.Values[i] = From.Values[i - old];
        Into.Counts[i] = From.Counts[i - old];
    }
    // total never exceeds MaxSampleEntries, so it fits the 16-bit Count.
    Into.Count = static_cast<uint16_t>(total);
    return total - old;
}

} // namespace druvik
