/*
 * Builds the fixed-size grouping dialog. Three radio buttons choose the way of grouping, and each
 * way has one input beside its caption: the interval count, the interval length or the particle
 * count. Checking a way enables its input and disables the other two, so only the chosen parameter
 * can be edited. ReadLength turns the length text into a Real48 for the caller, and
 * GroupDlgInstance hands out the shared dialog.
 */
#include "GroupDlg.h"

#include "core/NumberText.h"
#include "platform/DialogButtons.h"
#include "platform/FormLook.h"
#include "platform/SingleInstance.h"
#include "platform/SpinEdit.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <stdexcept>

namespace druvik {

TGroupDlg* GroupDlg = nullptr;

TGroupDlg& GroupDlgInstance()
{
    return InstanceOnFirstUse(GroupDlg);
}

TGroupDlg::TGroupDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setWindowTitle(QStringLiteral("Группировка данных"));
    setFont(FormFont());
    setFixedSize(304, 214);

    OKBtn = MakeDialogButton(this, DialogButtonRole::Ok, QRect(224, 7, 75, 26));
    // Unlike OK, Cancel is made with no picture and its caption given here.
    CancelBtn = MakeDialogButton(this, DialogButtonRole::Cancel, QRect(224, 40, 75, 27), DialogButtonPicture::None,
                                 QStringLiteral("Cancel"));

    GroupBox = new QGroupBox(QStringLiteral("Вид группировки"), this);
    GroupBox->setGeometry(0, 0, 217, 105);
    RadioButton1 = new QRadioButton(QStringLiteral("По числу интервалов"), GroupBox);
    RadioButton1->setGeometry(8, 24, 200, 17);
    RadioButton2 = new QRadioButton(QStringLiteral("По длинне интервалов"), GroupBox);
    RadioButton2->setGeometry(8, 50, 200, 17);
    RadioButton3 = new QRadioButton(QStringLiteral("По числу частиц"), GroupBox);
    RadioButton3->setGeometry(8, 76, 200, 17);
    // Set before the signals are connected, so RadioButton1Click does not run; the enabled states
    // below are set by hand to match it.
    RadioButton1->setChecked(true);

    GroupBox1 = new QGroupBox(QStringLiteral("Параметры группировки"), this);
    GroupBox1->setGeometry(0, 105, 217, 105);
    Label1 = new QLabel(QStringLiteral("Число интервалов"), GroupBox1);
    Label1->setGeometry(8, 24, 140, 13);
    Label2 = new QLabel(QStringLiteral("Длина интервала, мкм"), GroupBox1);
    Label2->setGeometry(8, 50, 140, 13);
    Label3 = new QLabel(QStringLiteral("Число частиц"), GroupBox1);
    Label3->setGeometry(8, 76, 140, 13);

    SpinEdit1 = new TSpinEdit(GroupBox1);
    SpinEdit1->setGeometry(152, 17, 57, 22);
    // The interval count may be set from 0 to 100 and starts at 0.
    SpinEdit1->SetRange(0, 100);
    SpinEdit1->SetValue(0);
    Edit1 = new QLineEdit(QStringLiteral("0"), GroupBox1);
    Edit1->setGeometry(152, 44, 57, 21);
    Edit1->setEnabled(false);
    SpinEdit2 = new TSpinEdit(GroupBox1); // no limits: minimum and maximum both 0
    SpinEdit2->setGeometry(152, 69, 57, 22);
    SpinEdit2->SetValue(0);
    SpinEdit2->setEnabled(false);

    // Only the newly checked button acts; the toggled(false) of the one it replaces is ignored.
    connect(RadioButton1, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            RadioButton1Click();
    });
    connect(RadioButton2, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            RadioButton2Click();
    });
    connect(RadioButton3, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            RadioButton3Click();
    });

    setTabOrder(OKBtn, CancelBtn);
}

// Each way enables exactly one of the three inputs.
void TGroupDlg::RadioButton1Click()
{
    SpinEdit1->setEnabled(true);
    Edit1->setEnabled(false);
    SpinEdit2->setEnabled(false);
}

void TGroupDlg::RadioButton2Click()
{
    SpinEdit1->setEnabled(false);
    Edit1->setEnabled(true);
    SpinEdit2->setEnabled(false);
}

void TGroupDlg::RadioButton3Click()
{
    SpinEdit1->setEnabled(false);
    Edit1->setEnabled(false);
    SpinEdit2->setEnabled(true);
}

Real48 TGroupDlg::ReadLength() const
{
    long double length = 0;
    // Edit1 is read whether or not it is enabled; which input matters is left to the caller.
    if (!ParseNumber(Edit1->text().toStdString(), length))
        throw std::invalid_argument("Неверная длина интервала");
    return Real48(length);
}

void TGroupDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    CentreOnScreen(*this);
    // Centred and focused on OK each time the dialog is shown.
    OKBtn->setFocus();
}

} // namespace druvik
