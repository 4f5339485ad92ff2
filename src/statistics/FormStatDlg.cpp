#include "FormStatDlg.h"

namespace druvik {

TFormStatDlg* FormStatDlg = nullptr;

TFormStatDlg::TFormStatDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Формирование выборки"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(320, 299);
}

} // namespace druvik
