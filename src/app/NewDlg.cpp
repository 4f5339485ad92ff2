#include "NewDlg.h"

namespace druvik {

TNewDlg::TNewDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Создать"));
    setFixedSize(223, 102);
}

} // namespace druvik
