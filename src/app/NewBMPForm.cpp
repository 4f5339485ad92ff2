#include "NewBMPForm.h"

namespace druvik {

TNewBMPForm::TNewBMPForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Размеры изображения"));
    setFixedSize(223, 118);
}

} // namespace druvik
