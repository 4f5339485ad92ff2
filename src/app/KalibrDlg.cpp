#include "KalibrDlg.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>

namespace druvik {

TKalibrDlg* KalibrDlg = nullptr;

TKalibrDlg::TKalibrDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Калибровка"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(440, 274);

    GroupBox1 = new QGroupBox(this);
    GroupBox1->setGeometry(0, 0, 350, 105);
    Label1 = new QLabel(QStringLiteral("Реальный размер объекта, мкм"), GroupBox1);
    Label1->move(34, 21);
    Edit1 = new QLineEdit(QStringLiteral("500"), GroupBox1);
    Edit1->setGeometry(249, 17, 89, 21);
    Label2 = new QLabel(QStringLiteral("Размер объекта в пикселах"), GroupBox1);
    Label2->move(34, 45);
    Edit2 = new QLineEdit(GroupBox1);
    Edit2->setGeometry(249, 42, 89, 21);
    Label3 = new QLabel(QStringLiteral("Коэффициент пересчета, мкм/пикс"), GroupBox1);
    Label3->move(34, 69);
    KPixEdit = new QLineEdit(QStringLiteral("8,7"), GroupBox1);
    KPixEdit->setGeometry(249, 67, 89, 21);

    ScrollBox = new QScrollArea(this);
    ScrollBox->setGeometry(0, 105, 351, 165);

    BtnOpen = new QPushButton(QStringLiteral("Open"), this);
    BtnOpen->setGeometry(358, 8, 75, 25);
    BtnOK = new QPushButton(QStringLiteral("ОК"), this);
    BtnOK->setGeometry(358, 47, 75, 25);
    BtnOK->setDefault(true);
    BtnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    BtnCancel->setGeometry(358, 87, 75, 25);
    connect(BtnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    BtnOpen->setFocus();
}

} // namespace druvik
