#include "GroupDlg.h"

namespace druvik {

TGroupDlg::TGroupDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Группировка данных"));
}

} // namespace druvik
