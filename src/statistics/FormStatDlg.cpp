/*
 * Builds the fixed-size sample-generation dialog: OK and Cancel on the right, and on the left
 * three stacked group boxes for the law, the sample parameters and the two law parameters.
 * Checking a law's radio button runs its click handler, which relabels Label2 and Label3 through
 * SetCaptions with that law's parameter symbols. The constructor has to end with FormCreate,
 * because the default law is checked before the signals are connected.
 */
#include "FormStatDlg.h"

#include "platform/DialogButtons.h"
#include "platform/FormLook.h"
#include "platform/SpinEdit.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace druvik {

TFormStatDlg* FormStatDlg = nullptr;

// CustomizeWindowHint drops Qt's default title-bar buttons, so only the title, system menu,
// minimize and close buttons listed here appear, with no maximize button.
TFormStatDlg::TFormStatDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint)
{
    setWindowTitle(QStringLiteral("Формирование выборки"));
    setFont(FormFont());
    // The size fits the layout: the groups stack at heights 0–105, 105–213 and 213–294 within 299,
    // and the buttons end at x 240 + 75 = 315 within 320.
    setFixedSize(320, 299);

    BtnOK = MakeDialogButton(this, DialogButtonRole::Ok, QRect(240, 8, 75, 25));
    BtnCancel = MakeDialogButton(this, DialogButtonRole::Cancel, QRect(240, 40, 75, 25));

    GroupBox1 = new QGroupBox(QStringLiteral("Закон распределения"), this);
    GroupBox1->setGeometry(0, 0, 233, 105);
    BtnGoden = new QRadioButton(QStringLiteral("Годена-Андреева"), GroupBox1);
    BtnGoden->setGeometry(16, 24, 209, 17);
    BtnRosin = new QRadioButton(QStringLiteral("Розина-Раммлера"), GroupBox1);
    BtnRosin->setGeometry(16, 50, 209, 17);
    BtnLogNorm = new QRadioButton(QStringLiteral("Логарифмически нормальный"), GroupBox1);
    BtnLogNorm->setGeometry(16, 76, 209, 17);
    // Checked before the toggled signals are connected, so no handler runs for it here; FormCreate
    // applies its captions instead.
    BtnRosin->setChecked(true);

    GroupBox2 = new QGroupBox(QStringLiteral("Параметры выборки"), this);
    GroupBox2->setGeometry(0, 105, 233, 108);
    Label1 = new QLabel(QStringLiteral("Число точек"), GroupBox2);
    Label1->setGeometry(6, 24, 150, 13);
    SpinEdit = new TSpinEdit(GroupBox2);
    SpinEdit->setGeometry(160, 17, 65, 22);
    SpinEdit->SetRange(1, 1000);
    SpinEdit->SetValue(1000);
    Label4 = new QLabel(QStringLiteral("Начальный диаметр, мкм"), GroupBox2);
    Label4->setGeometry(6, 50, 150, 13);
    Edit3 = new QLineEdit(QStringLiteral("0,000"), GroupBox2);
    Edit3->setGeometry(160, 45, 65, 21);
    Label5 = new QLabel(QStringLiteral("Конечный диаметр, мкм"), GroupBox2);
    Label5->setGeometry(6, 77, 150, 13);
    Edit4 = new QLineEdit(QStringLiteral("300,000"), GroupBox2);
    Edit4->setGeometry(160, 72, 65, 21);

    GroupBox3 = new QGroupBox(QStringLiteral("Параметры распределения"), this);
    GroupBox3->setGeometry(0, 213, 233, 81);
    // Created without text; SetCaptions fills it and Label3 for the checked law.
    Label2 = new QLabel(GroupBox3);
    Label2->setGeometry(8, 24, 148, 13);
    Edit1 = new QLineEdit(QStringLiteral("3,260"), GroupBox3);
    Edit1->setGeometry(160, 19, 65, 21);
    Label3 = new QLabel(GroupBox3);
    Label3->setGeometry(8, 50, 148, 13);
    Edit2 = new QLineEdit(QStringLiteral("176,000"), GroupBox3);
    Edit2->setGeometry(160, 44, 65, 21);

    // A click checks the button, so reacting to its becoming checked is the click.
    connect(BtnGoden, &QRadioButton::toggled, this, [this](bool on) {
        // Radio buttons in one group box exclude each other, so checking one also emits
        // toggled(false) from the one it replaces; this test keeps that from running a second
        // handler.
        if (on)
            BtnGodenClick();
    });
    connect(BtnRosin, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            BtnRosinClick();
    });
    connect(BtnLogNorm, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            BtnLogNormClick();
    });

    setTabOrder(BtnOK, BtnCancel);
    FormCreate();
}

void TFormStatDlg::FormCreate()
{
    BtnRosinClick();
}

// Each caption is the parameter's symbol, a tab and an equals sign.
void TFormStatDlg::SetCaptions(const QString& first, const QString& second)
{
    Label2->setText(first + QStringLiteral("\t="));
    Label3->setText(second + QStringLiteral("\t="));
}

void TFormStatDlg::BtnGodenClick()
{
    // The check makes a direct call do nothing unless this law is the chosen one.
    if (BtnGoden->isChecked())
        SetCaptions(QStringLiteral("l"), QStringLiteral("a"));
}

void TFormStatDlg::BtnRosinClick()
{
    if (BtnRosin->isChecked())
        SetCaptions(QStringLiteral("a"), QStringLiteral("b"));
}

void TFormStatDlg::BtnLogNormClick()
{
    if (BtnLogNorm->isChecked())
        SetCaptions(QStringLiteral("ln(S)"), QStringLiteral("ln(d50)"));
}

void TFormStatDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Centred and focused on OK again on every showing, after the base class has handled the
    // event.
    CentreOnScreen(*this);
    BtnOK->setFocus();
}

} // namespace druvik
