#pragma once
// Handing a file to another program: the desktop's default application for the
// file's type opens it (a spreadsheet, a word processor), and a folder of the
// user's own holds the files so handed over.
#include <QString>

#include <functional>
#include <stdexcept>

namespace druvik {

// Opens a file; false when no program could be started for it.
using DocumentOpener = std::function<bool(const QString& fileName)>;

// Opens fileName with the desktop's default application for its type, without
// waiting for it. False when the desktop could not start one.
bool OpenDocument(const QString& fileName);
// Replaces the opener (tests); an empty function brings back the desktop's.
void SetDocumentOpener(DocumentOpener opener);

// The private folder (mode 0700, owned by the user) inside the user's temporary
// folder for files handed to other programs. Created on first use; raises
// ExportFolderError when it cannot be created or is not the user's own.
QString ExportFolder();

class ExportFolderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace druvik
