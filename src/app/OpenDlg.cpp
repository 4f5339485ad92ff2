/*
 * Builds the fixed size dialog that asks whether a data file is opened or appended. It has two
 * mutually exclusive radio buttons in a group box, with "Открыть" checked at start, and Cancel and
 * OK buttons. Unlike the other file dialogs, it places Cancel on the left and OK on the right.
 */
#include "OpenDlg.h"

#include "platform/DialogButtons.h"

#include "platform/FormLook.h"

#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

namespace druvik {

TOpenDlg::TOpenDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Файл данных"));
    setFixedSize(185, 103);
    setFont(FormFont());

    Frame = new QGroupBox(this);
    Frame->setGeometry(8, 4, 169, 57);
    RadioButton1 = new QRadioButton(QStringLiteral("Открыть"), Frame);
    RadioButton1->setGeometry(20, 10, 140, 20);
    RadioButton1->setChecked(true);
    RadioButton2 = new QRadioButton(QStringLiteral("Дописать"), Frame);
    RadioButton2->setGeometry(20, 31, 140, 20);

    BitCancel = MakeDialogButton(this, DialogButtonRole::Cancel, QRect(12, 68, 75, 25), DialogButtonPicture::Standard);
    BitOK = MakeDialogButton(this, DialogButtonRole::Ok, QRect(98, 68, 75, 25), DialogButtonPicture::Standard);
}

} // namespace druvik
