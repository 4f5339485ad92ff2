#pragma once
// Handing a file to another program: the desktop's application for the file's
// MIME type opens it (a spreadsheet, a word processor), and a folder of the
// user's own holds the files so handed over.
#include <QString>

#include <functional>
#include <stdexcept>

namespace druvik {

// What became of a file handed to the desktop.
enum class OpenResult {
    Opened,         // the application for its type was started with it
    OpenedAsText,   // no application is associated with its type: the one for plain text was started
    NoApplication,  // no application for its type nor for plain text
    LaunchFailed,   // the application found could not be started
};

struct OpenOutcome {
    OpenResult result = OpenResult::NoApplication;
    QString application; // the name of the application started or tried
};

using DocumentOpener = std::function<OpenOutcome(const QString& fileName, const QString& mimeType)>;

// Opens fileName, without waiting, with the desktop's default application for
// mimeType; when no application is associated with that type, with the one for
// text/plain.
OpenOutcome OpenDocument(const QString& fileName, const QString& mimeType);
// Replaces the opener (tests); an empty function brings back the desktop's.
void SetDocumentOpener(DocumentOpener opener);

// The folder of this instance of the program for files handed to other programs: a folder
// of its own inside the user's private folder (mode 0700, owned by the user) in the user's
// temporary folder, so that two instances never write over each other's files. Created on
// first use (again when it has gone); the folders that ended instances left there are
// removed then. Raises ExportFolderError when it cannot be created or is not the user's own.
QString ExportFolder();

// A name for a new file in ExportFolder(), made from Name ("TempFile.rtf"): Name itself
// while no such file is there, else "TempFile-2.rtf", "TempFile-3.rtf" and so on, so that
// the application that opens it never takes it for a document it has open already.
QString FreshExportFile(const QString& Name);

// Removes this instance's folder with what it holds (at the program's end).
void RemoveExportFolder();

class ExportFolderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace druvik
