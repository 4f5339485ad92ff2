#include "OpenDlg.h"

namespace druvik {

TOpenDlg::TOpenDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Файл данных"));
    setFixedSize(185, 103);
}

} // namespace druvik
