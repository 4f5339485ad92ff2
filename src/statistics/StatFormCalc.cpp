#include "StatForm.h"

namespace druvik {

void TStatForm::BtnCalcStatClick() {}

} // namespace druvik
