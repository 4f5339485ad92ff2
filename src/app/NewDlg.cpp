/*
 * Builds the fixed size dialog that asks what kind of window to create. Two radio buttons share
 * the group box, so they exclude each other, and the picture choice is checked at start, so one is
 * always chosen. OK and Cancel come from MakeDialogButton, and the caller reads the buttons' state
 * after the dialog closes.
 */
#include "NewDlg.h"

#include "platform/DialogButtons.h"

#include "platform/FormLook.h"

#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

namespace druvik {

TNewDlg::TNewDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Создать"));
    setFixedSize(223, 102);
    setFont(FormFont());

    Frame = new QGroupBox(this);
    Frame->setGeometry(8, 4, 207, 57);
    BtnImg = new QRadioButton(QStringLiteral("Файл изображения"), Frame);
    BtnImg->setGeometry(20, 10, 175, 20);
    BtnImg->setChecked(true);
    BtnStt = new QRadioButton(QStringLiteral("Файл данных"), Frame);
    BtnStt->setGeometry(20, 31, 175, 20);

    BitBtn1 = MakeDialogButton(this, DialogButtonRole::Ok, QRect(24, 68, 75, 25), DialogButtonPicture::Standard);
    BitBtn2 = MakeDialogButton(this, DialogButtonRole::Cancel, QRect(124, 68, 75, 25), DialogButtonPicture::Standard);
}

} // namespace druvik
