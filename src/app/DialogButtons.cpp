/*
 * Builds the OK and Cancel buttons of a small dialog: each is a child of the dialog, so the dialog
 * owns and deletes it, shows the style's standard icon and closes the dialog with accept or
 * reject.
 */
#include "DialogButtons.h"

#include <QDialog>
#include <QPushButton>
#include <QStyle>

namespace druvik {

QPushButton* MakeOkButton(QDialog* dialog, int x, int y)
{
    auto* b = new QPushButton(dialog->style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("OK"),
                              dialog);
    b->setGeometry(x, y, 75, 25);
    // Default, so Enter in the dialog clicks OK.
    b->setDefault(true);
    QObject::connect(b, &QPushButton::clicked, dialog, &QDialog::accept);
    return b;
}

QPushButton* MakeCancelButton(QDialog* dialog, int x, int y)
{
    auto* b = new QPushButton(dialog->style()->standardIcon(QStyle::SP_DialogCancelButton),
                              QStringLiteral("Отмена"), dialog);
    b->setGeometry(x, y, 75, 25);
    QObject::connect(b, &QPushButton::clicked, dialog, &QDialog::reject);
    return b;
}

} // namespace druvik
