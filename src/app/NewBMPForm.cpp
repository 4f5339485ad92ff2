/*
 * Builds the fixed size dialog that asks for the width and height of a new picture. It has two
 * line edits, each with a label whose & letter moves focus to its edit through setBuddy, and OK
 * and Cancel buttons from MakeDialogButton. The edits accept any text, and nothing here reads or
 * checks the numbers.
 */
#include "NewBMPForm.h"

#include "platform/DialogButtons.h"

#include "platform/FormLook.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace druvik {

TNewBMPForm::TNewBMPForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Размеры изображения"));
    setFixedSize(223, 118);
    setFont(FormFont());

    LabelWidth = new QLabel(QStringLiteral("По &Горизонтали"), this);
    LabelWidth->setGeometry(16, 16, 100, 16);
    WidthEdit = new QLineEdit(this);
    WidthEdit->setGeometry(120, 13, 89, 22);
    LabelWidth->setBuddy(WidthEdit);

    LabelHeight = new QLabel(QStringLiteral("По &Вертикали"), this);
    LabelHeight->setGeometry(16, 50, 100, 16);
    HeightEdit = new QLineEdit(this);
    HeightEdit->setGeometry(120, 47, 89, 22);
    LabelHeight->setBuddy(HeightEdit);

    BitBtn1 = MakeDialogButton(this, DialogButtonRole::Ok, QRect(24, 84, 75, 25), DialogButtonPicture::Standard);
    BitBtn2 = MakeDialogButton(this, DialogButtonRole::Cancel, QRect(124, 84, 75, 25), DialogButtonPicture::Standard);
}

} // namespace druvik
