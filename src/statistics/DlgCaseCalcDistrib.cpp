#include "DlgCaseCalcDistrib.h"

#include "platform/FormLook.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>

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

    BitCancel = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), QStringLiteral("Отмена"), this);
    BitCancel->setGeometry(5, 72, 75, 25);
    BitCancel->setAutoDefault(false);
    connect(BitCancel, &QPushButton::clicked, this, &QDialog::reject);
    BitOK = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("OK"), this);
    BitOK->setGeometry(104, 72, 75, 25);
    BitOK->setDefault(true);
    connect(BitOK, &QPushButton::clicked, this, &QDialog::accept);

    setTabOrder(ButtonD, BitCancel);
    setTabOrder(BitCancel, BitOK);
}

TDlgCaseCalcDistrib* DlgCaseCalcDistrib = nullptr;

TDlgCaseCalcDistrib& CaseCalcDistribDialog()
{
    if (DlgCaseCalcDistrib)
        return *DlgCaseCalcDistrib;
    static TDlgCaseCalcDistrib* dialog = nullptr;
    if (!dialog) {
        dialog = new TDlgCaseCalcDistrib;
        // Gone with the program's last event loop; a run without one (tests) ends with the process.
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] {
            delete dialog;
            dialog = nullptr;
        });
    }
    return *dialog;
}

} // namespace druvik
