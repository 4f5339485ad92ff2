#pragma once
// Files written whole or not at all. The new content goes to a fresh file beside the
// old one, which takes the old file's owner, group, mode and extended attributes (its
// access lists among them), is written, synced and closed, each step checked, and only
// then renamed over the old name, the folder synced after it; any failure removes the
// fresh file, so the old one stays byte for byte and the caller gets the system's reason
// (a full disk, no right, ...) in Russian. A file that a fresh one cannot stand in for
// (one with a second name, whose owner or attributes the system will not give a new file,
// or in a folder where the user may not make one) is rewritten in place, once its new size
// is taken on the disk. A name is written where the kernel opens it: links are followed as
// the kernel follows them. Fresh files that an interrupted save of the same name left
// behind go at the next save.
#include "files/SystemError.h"

#include <QByteArray>
#include <QString>

namespace druvik {

// What a name that is a symbolic link gets: its target is replaced (a file the user
// named) or the link itself is (a folder of the program's own, where a link can only
// have been planted).
enum class LinkMode { FollowLink, ReplaceLink };

// Replaces FileName by Bytes. Returns true; or false with Reason set, leaving the old
// file (and any file a link points to) as it was. An existing file keeps its owner,
// group, mode, attributes and other names; a new one is made with the user's default mode.
bool WriteWholeFile(const QString& FileName, const QByteArray& Bytes, QString& Reason,
                    LinkMode Links = LinkMode::FollowLink);

// Lets a write beyond the process's file-size limit fail with EFBIG rather than end the
// process with SIGXFSZ; a handler installed by someone else stays. Once is enough.
void IgnoreFileSizeSignal();

// Creates Folder and the folders above it that are missing. False with Reason when
// one cannot be made.
bool MakeFolders(const QString& Folder, QString& Reason);

} // namespace druvik
