#pragma once
// The dialog of grouping a sample into classes: the way of grouping and its parameter.
#include "core/Real48.h"

#include <QDialog>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace druvik {

class TSpinEdit;

class TGroupDlg : public QDialog {
    Q_OBJECT
public:
    explicit TGroupDlg(QWidget* parent = nullptr);

    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QGroupBox* GroupBox = nullptr;
    QRadioButton* RadioButton1 = nullptr;
    QRadioButton* RadioButton2 = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    TSpinEdit* SpinEdit1 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QRadioButton* RadioButton3 = nullptr;
    TSpinEdit* SpinEdit2 = nullptr;
    QLabel* Label3 = nullptr;

    void RadioButton1Click();
    void RadioButton2Click();
    void RadioButton3Click();

    // The interval length of Edit1 (the locale's decimal separator); a text that
    // is no number, or one out of the Real48 range, raises an error.
    Real48 ReadLength() const;

protected:
    void showEvent(QShowEvent* event) override;
};

// The one grouping dialog of the program, kept for the whole run so that the
// chosen way carries over. The program creates it at start; it is made on first
// use when nobody did.
extern TGroupDlg* GroupDlg;
TGroupDlg& GroupDlgInstance();

} // namespace druvik
