#pragma once
// The desktop's applications for a MIME type, found the freedesktop.org way: the
// desktop entries (*.desktop) under the applications folders of XDG_DATA_HOME and
// XDG_DATA_DIRS, with the user's, the administrator's and the distribution's
// choices in the mimeapps.list files. The program starts the chosen entry itself,
// with the file as one argument, never through a shell.
//
// GIO's GAppInfo (glib 2.74) does not serve here, for these reasons:
// - it learns which applications take a type only from the mimeinfo.cache index
//   that update-desktop-database writes into an applications folder, never from
//   the entries' own MimeType keys; without that index (a desktop without
//   desktop-file-utils, most ~/.local/share/applications) it finds no application
//   for any type at all;
// - g_app_info_get_default_for_type falls back to the parent types, so a table
//   would go to the text editor as its spreadsheet, silently, instead of being
//   opened as text with a message;
// - it takes a [Default Applications] entry that is not associated with the type,
//   even one the user listed under [Removed Associations];
// - it offers entries that want a terminal, and ones whose Exec puts a field code
//   inside quotes (sh -c "cat %f"), which are not to be started;
// - it reads the XDG variables once per process.
#include <QString>
#include <QStringList>

#include <optional>

namespace druvik {

// The parts of an application's desktop entry that finding and starting it need.
struct DesktopEntry {
    QString id;         // desktop file ID, "libreoffice-calc.desktop"
    QString path;       // the file the entry was read from
    QString name;       // Name, in the user's language where the entry has it
    QString exec;       // Exec, its string escapes undone
    QString icon;       // Icon
    QString workingDir; // Path
    QStringList mimeTypes;
};

// Reads the [Desktop Entry] group of a file as an application that can be
// started: none when it is no application, is hidden, has no Exec or one that
// cannot be read, wants a terminal, or names a TryExec or Exec program that is
// not installed (an absolute path that is no executable file, a name not on PATH).
std::optional<DesktopEntry> ReadDesktopEntry(const QString& path, const QString& id);

// The desktop's default application for mimeType (or one of its aliases): the
// first installed entry of the [Default Applications] lists that is associated
// with the type, else the most preferred associated entry. Associations come from
// the entries' MimeType keys and the [Added Associations] groups, less those of
// the [Removed Associations] groups. A parent type (text/plain for a table) is not consulted:
// none when no installed application is associated with the type itself.
std::optional<DesktopEntry> DefaultApplicationFor(const QString& mimeType);

// The program and its arguments that open file with the entry: Exec split as the
// desktop entry format says, %f and %F replaced by the file's path, %u and %U by
// its file: URL, each as one whole argument, and the path appended when Exec
// names no file. Empty when Exec cannot be read (an unclosed quote, an unknown
// field code, a field code inside quotes).
QStringList ExecArguments(const DesktopEntry& entry, const QString& file);

// Starts the entry for file, detached; false when it could not be started.
bool LaunchDesktopEntry(const DesktopEntry& entry, const QString& file);

} // namespace druvik
