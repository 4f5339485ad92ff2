#pragma once
// The size of a new picture, in pixels.
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace druvik {

class TNewBMPForm : public QDialog {
    Q_OBJECT
public:
    explicit TNewBMPForm(QWidget* parent = nullptr);

    QLabel* LabelWidth = nullptr;
    QLineEdit* WidthEdit = nullptr;
    QLabel* LabelHeight = nullptr;
    QLineEdit* HeightEdit = nullptr;
    QPushButton* BitBtn1 = nullptr; // OK
    QPushButton* BitBtn2 = nullptr; // Cancel
};

} // namespace druvik
