#pragma once
// The weighting of the distribution calculation: by the number or by the volume
// of the particles. One instance lives for the whole run, so the next calculation
// starts with the last choice.
#include <QDialog>

class QGroupBox;
class QPushButton;
class QRadioButton;

namespace druvik {

class TDlgCaseCalcDistrib : public QDialog {
    Q_OBJECT
public:
    explicit TDlgCaseCalcDistrib(QWidget* parent = nullptr);

    QGroupBox* GroupBox5 = nullptr;
    QRadioButton* ButtonD = nullptr; // "По числу частиц"
    QRadioButton* ButtonV = nullptr; // "По объему частиц"
    QPushButton* BitCancel = nullptr;
    QPushButton* BitOK = nullptr;
};

// The program's one weighting dialog, created by the program body at start.
extern TDlgCaseCalcDistrib* DlgCaseCalcDistrib;
// That dialog, made on first use where no program body made one (tests).
TDlgCaseCalcDistrib& CaseCalcDistribDialog();

} // namespace druvik
