/*
 * Builds one closing button of a dialog. The caption falls back to the role's own text, Standard
 * adds the style's matching icon, and OK becomes the default button wired to accept while Cancel
 * is wired to reject.
 */
#include "DialogButtons.h"

#include <QDialog>
#include <QPushButton>
#include <QStyle>

namespace druvik {

QPushButton* MakeDialogButton(QDialog* dialog, DialogButtonRole role, QRect geometry, DialogButtonPicture picture,
                              const QString& caption)
{
    const bool ok = role == DialogButtonRole::Ok;
    auto* b = new QPushButton(caption.isEmpty() ? (ok ? QStringLiteral("OK") : QStringLiteral("Отмена")) : caption,
                              dialog);
    if (picture == DialogButtonPicture::Standard)
        b->setIcon(dialog->style()->standardIcon(ok ? QStyle::SP_DialogOkButton : QStyle::SP_DialogCancelButton));
    b->setGeometry(geometry);
    if (ok) {
        // As the default button, OK is the one Enter presses in the dialog.
        b->setDefault(true);
        QObject::connect(b, &QPushButton::clicked, dialog, &QDialog::accept);
    } else {
        QObject::connect(b, &QPushButton::clicked, dialog, &QDialog::reject);
    }
    return b;
}

} // namespace druvik
