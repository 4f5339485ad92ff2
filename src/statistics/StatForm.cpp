#include "StatForm.h"

#include <QTextEdit>
#include <QVBoxLayout>

namespace druvik {

TStatForm::TStatForm(StatHost* host, QWidget* parent) : QWidget(parent), Host(host)
{
    auto* layout = new QVBoxLayout(this);
    Memo = new QTextEdit(this);
    layout->addWidget(Memo);
}

void TStatForm::GetData(TSizeSample& Sample)
{
    Sample = Data;
}

void TStatForm::SetData(const TSizeSample& Sample)
{
    Data = Sample;
}

void TStatForm::ClearData()
{
    Data = TSizeSample{};
}

void TStatForm::Cut() {}
void TStatForm::Copy() {}
void TStatForm::Paste() {}

} // namespace druvik
