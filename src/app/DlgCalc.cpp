#include "DlgCalc.h"

namespace druvik {

TDlgCalc* DlgCalc = nullptr;

TDlgCalc::TDlgCalc(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Калькулятор"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint);
    setModal(false);
    setFixedSize(241, 198);
    QFont f = font();
    f.setPixelSize(13);
    setFont(f);
}

void TDlgCalc::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    emit VisibilityChanged(true);
}

void TDlgCalc::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    emit VisibilityChanged(false);
}

} // namespace druvik
