#pragma once
// Opening a file the user named for reading: only a regular file (or a link to one) is
// opened. A named pipe, a device, a socket or a folder is refused at once and never read,
// so that none of them can hold the program up or be taken for a damaged file.
#include <QFile>
#include <QString>

namespace druvik {

enum class FileOpenStatus { Opened, Missing, Denied, NotAFile, Failed };

// Opens FileName read-only into File (left closed unless the result is Opened). Reason tells
// why it was not opened: for NotAFile the whole message, "<FileName>: это именованный канал, а
// не файл"; for Denied and Failed the reason alone; nothing for Missing. The file is looked at
// with stat first and opened without blocking, then looked at again through what was opened,
// so a file swapped for a pipe in between cannot hold the program up either.
FileOpenStatus OpenRegularFile(const QString& FileName, QFile& File, QString& Reason);

// What a thing that is no regular file is, in words ("именованный канал", "папка",
// "устройство", "сокет"), from the st_mode of stat; empty for a regular file.
QString NotAFileKind(unsigned Mode);

} // namespace druvik
