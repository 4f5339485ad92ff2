#pragma once
// The OK and Cancel buttons of the program's small dialogs, 75 x 25 at a given place.
class QDialog;
class QPushButton;

namespace druvik {

// OK: the default button, accepts the dialog.
QPushButton* MakeOkButton(QDialog* dialog, int x, int y);
// Cancel: rejects the dialog.
QPushButton* MakeCancelButton(QDialog* dialog, int x, int y);

} // namespace druvik
