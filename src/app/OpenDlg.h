#pragma once
// Open a sample file in a new window or append it to the active one.
#include <QDialog>

class QGroupBox;
class QPushButton;
class QRadioButton;

namespace druvik {

class TOpenDlg : public QDialog {
    Q_OBJECT
public:
    explicit TOpenDlg(QWidget* parent = nullptr);

    QGroupBox* Frame = nullptr;
    QRadioButton* RadioButton1 = nullptr; // "Открыть", checked at start
    QRadioButton* RadioButton2 = nullptr; // "Дописать"
    QPushButton* BitCancel = nullptr;
    QPushButton* BitOK = nullptr;
};

} // namespace druvik
