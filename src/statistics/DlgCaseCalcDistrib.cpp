#include "DlgCaseCalcDistrib.h"

namespace druvik {

TDlgCaseCalcDistrib::TDlgCaseCalcDistrib(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Распределение"));
}

} // namespace druvik
