#pragma once
// The file a child window came from or was last saved to, kept with the window
// whatever its caption says: the save dialogs offer it and open in its folder.
#include <QString>

class QWidget;

namespace druvik {

// Notes FileName (made absolute) as the window's file.
void SetWindowFile(QWidget* Window, const QString& FileName);
// The window's file by its full path; empty for a window that has none.
QString WindowFile(const QWidget* Window);

} // namespace druvik
