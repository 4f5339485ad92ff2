#pragma once
// The kind of a new window: a picture or a sample.
#include <QDialog>

class QGroupBox;
class QPushButton;
class QRadioButton;

namespace druvik {

class TNewDlg : public QDialog {
    Q_OBJECT
public:
    explicit TNewDlg(QWidget* parent = nullptr);

    QGroupBox* Frame = nullptr;
    QRadioButton* BtnImg = nullptr; // "Файл изображения", checked at start
    QRadioButton* BtnStt = nullptr; // "Файл данных"
    QPushButton* BitBtn1 = nullptr; // OK
    QPushButton* BitBtn2 = nullptr; // Cancel
};

} // namespace druvik
