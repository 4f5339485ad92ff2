#include "StatForm.h"

#include "StatHost.h"

#include <QCloseEvent>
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

void TStatForm::FormActivate()
{
    Host->SetSttActive(true);
}

void TStatForm::FormDeactivate()
{
    Host->SetSttActive(false);
}

void TStatForm::closeEvent(QCloseEvent* event)
{
    Host->SetSttActive(false);
    Host->StatFormClosing(this);
    event->accept();
}

void TStatForm::Cut() {}
void TStatForm::Copy() {}
void TStatForm::Paste() {}

} // namespace druvik
