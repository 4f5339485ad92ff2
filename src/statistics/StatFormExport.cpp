#include "StatForm.h"

namespace druvik {

// The exports of the sample and of the results log (their own commands).
void TStatForm::ToExcelClick() {}
void TStatForm::ToWordClick() {}
void TStatForm::SaveResultsClick() {}

} // namespace druvik
