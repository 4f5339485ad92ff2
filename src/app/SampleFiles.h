#pragma once
// The sample files of the file commands: ".dru" files read from and written to
// disk, the ".txt" sample text, and the joining of one sample onto another.
#include "core/SizeSample.h"

#include <QByteArray>
#include <QString>

#include <stdexcept>

namespace druvik {

// A sample file that cannot be read or written; the text is the user's message.
class SampleFileError : public std::runtime_error {
public:
    explicit SampleFileError(const QString& message);
    QString Message() const { return QString::fromUtf8(what()); }
};

// The sample text: one line per entry, the size in the general format, a TAB,
// the count, CR LF; nothing before the first line. An empty sample gives nothing.
QByteArray SampleText(const TSizeSample& Sample);

// Reads a ".dru" file of 16 + 8N bytes (N <= 10000) into a zeroed record; a Count
// above the entries the file holds is cut to them. Throws SampleFileError.
TSizeSample ReadDruFile(const QString& FileName);

// Writes the whole 80016-byte record, or the sample text; the file is replaced
// only once it was written whole. Throw SampleFileError.
void WriteDruFile(const QString& FileName, const TSizeSample& Sample);
void WriteSampleTextFile(const QString& FileName, const TSizeSample& Sample);

// Appends the entries of From after those of Into, at most up to 10000 entries;
// what does not fit is dropped. Returns the number of entries appended.
int AppendSample(TSizeSample& Into, const TSizeSample& From);

} // namespace druvik
