#pragma once
// The weighting of the distribution calculation.
#include <QDialog>

namespace druvik {

class TDlgCaseCalcDistrib : public QDialog {
    Q_OBJECT
public:
    explicit TDlgCaseCalcDistrib(QWidget* parent = nullptr);
};

} // namespace druvik
