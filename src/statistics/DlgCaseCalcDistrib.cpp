/*
 * Builds the fixed-size weighting dialog with absolute positions: two radio buttons in a group
 * box, with weighting by number checked at first, and Cancel and OK buttons below.
 * CaseCalcDistribDialog hands out the one instance.
 */
#include "DlgCaseCalcDistrib.h"

#include "platform/DialogButtons.h"
#include "platform/FormLook.h"
#include "platform/SingleInstance.h"

#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

namespace druvik {

TDlgCaseCalcDistrib::TDlgCaseCalcDistrib(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Распределение"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(185, 103);
    setFont(FormFont());

    GroupBox5 = new QGroupBox(this);
    GroupBox5->setGeometry(0, 0, 185, 65);
    ButtonD = new QRadioButton(QStringLiteral("По числу частиц"), GroupBox5);
    ButtonD->setGeometry(8, 16, 137, 17);
    ButtonD->setChecked(true);
    ButtonV = new QRadioButton(QStringLiteral("По объему частиц"), GroupBox5);
    ButtonV->setGeometry(8, 40, 137, 17);

    BitCancel = MakeDialogButton(this, DialogButtonRole::Cancel, QRect(5, 72, 75, 25), DialogButtonPicture::Standard);
    // Cancel does not become the default button when it takes the focus.
    BitCancel->setAutoDefault(false);
    BitOK = MakeDialogButton(this, DialogButtonRole::Ok, QRect(104, 72, 75, 25), DialogButtonPicture::Standard);

    // Tab moves from the radio buttons to Cancel, then to OK.
    setTabOrder(ButtonD, BitCancel);
    setTabOrder(BitCancel, BitOK);
}

TDlgCaseCalcDistrib* DlgCaseCalcDistrib = nullptr;

TDlgCaseCalcDistrib& CaseCalcDistribDialog()
{
    return InstanceOnFirstUse(DlgCaseCalcDistrib);
}

} // namespace druvik
