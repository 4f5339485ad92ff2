// The command "Формирование выборки" of the main window: a grouped sample formed
// from a distribution law, shown in a new statistics window.
#include "MainForm.h"

#include "core/FpErrors.h"
#include "core/NumberText.h"
#include "platform/Dialogs.h"
#include "platform/SpinEdit.h"
#include "statistics/FormStatDlg.h"
#include "statistics/Laws.h"
#include "statistics/SampleGenerator.h"
#include "statistics/StatForm.h"

#include <QDialog>
#include <QLineEdit>
#include <QRadioButton>

#include <memory>

namespace druvik {

namespace {

// An edit's text as a number in the locale's notation, stored as Real48; false
// when it is no number or out of the Real48 range.
bool ReadReal(const QLineEdit* edit, Real48& value)
{
    long double x = 0;
    if (!ParseNumber(edit->text().toStdString(), x))
        return false;
    try {
        value = Real48(x);
    } catch (const MathError&) {
        return false;
    }
    return true;
}

TDistribFunc CheckedLaw(const TFormStatDlg& dlg)
{
    if (dlg.BtnGoden->isChecked())
        return GodenDifferential;
    if (dlg.BtnLogNorm->isChecked())
        return LogNormDifferential;
    return RosinDifferential;
}

} // namespace

void TForm1::FormStat()
{
    TFormStatDlg& dlg = *FormStatDlg;
    if (AppDialogs().Exec(&dlg) != QDialog::Accepted)
        return;

    // The field's range holds even for a typed value the focus has not yet left.
    const auto N = static_cast<uint16_t>(dlg.SpinEdit->CheckValue(dlg.SpinEdit->Value()));
    Real48 P1, P2, dmin, dmax;
    if (!ReadReal(dlg.Edit1, P1) || !ReadReal(dlg.Edit2, P2) || !ReadReal(dlg.Edit3, dmin) ||
        !ReadReal(dlg.Edit4, dmax)) {
        AppDialogs().ShowMessage(QStringLiteral("Неверно указаны параметры распределения"));
        return;
    }
    if (!(static_cast<long double>(dmin) < static_cast<long double>(dmax))) {
        AppDialogs().ShowMessage(QStringLiteral("Минимальный диаметр частиц должен быть меньше максимального"));
        return;
    }

    auto sample = std::make_unique<TSizeSample>();
    try {
        GenerateSample(CheckedLaw(dlg), P1, P2, dmin, dmax, N, *sample);
    } catch (const MathError&) {
        sample.reset();
    } catch (const SampleCountError&) {
        sample.reset();
    }
    if (!sample) {
        AppDialogs().ShowMessage(QStringLiteral("Невозможно сформировать выборку при указанных параметрах"));
        return;
    }

    TStatForm* stat = CreateSttChild(QString(), true);
    stat->SetData(*sample);
}

} // namespace druvik
