#pragma once
// The calibration dialog "Калибровка": the calibration in micrometres per pixel,
// typed in or worked out from a line drawn over an object of known size.
#include <QDialog>
#include <QPoint>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

namespace druvik {

class TKalibrDlg : public QDialog {
    Q_OBJECT
public:
    explicit TKalibrDlg(QWidget* parent = nullptr);

    QGroupBox* GroupBox1 = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* Edit1 = nullptr; // real length of the reference object, micrometres
    QLabel* Label2 = nullptr;
    QLineEdit* Edit2 = nullptr; // length of the drawn line, pixels
    QLabel* Label3 = nullptr;
    QLineEdit* KPixEdit = nullptr; // the calibration OK hands back
    QScrollArea* ScrollBox = nullptr;
    QPushButton* BtnOpen = nullptr;
    QPushButton* BtnOK = nullptr;
    QPushButton* BtnCancel = nullptr;

    QPoint StartPoint;
    QPoint EndPoint;
    bool Drawing = false;
};

extern TKalibrDlg* KalibrDlg;

} // namespace druvik
