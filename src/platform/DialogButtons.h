#pragma once
// The OK and Cancel buttons of the program's small dialogs.
#include <QRect>
#include <QString>

class QDialog;
class QPushButton;

namespace druvik {

enum class DialogButtonRole {
    Ok,     // the default button; accepts the dialog
    Cancel, // rejects the dialog
};

enum class DialogButtonPicture {
    None,
    Standard, // the style's OK or Cancel picture beside the caption
};

// One of a dialog's closing buttons at its place. caption: the button's text, when it is
// not the role's own "OK" or "Отмена".
QPushButton* MakeDialogButton(QDialog* dialog, DialogButtonRole role, QRect geometry,
                              DialogButtonPicture picture = DialogButtonPicture::None,
                              const QString& caption = QString());

} // namespace druvik
