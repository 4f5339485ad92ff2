// The statistics window's distribution calculation: the command around
// CalcDistribution, with the weighting dialog, the messages and the results log.
#include "StatForm.h"

#include "DistribCalc.h"
#include "DlgCaseCalcDistrib.h"
#include "StatHost.h"
#include "platform/Dialogs.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QRadioButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <memory>

namespace druvik {

namespace {

// The picture on a line of its own at the end of the log, where the lines just
// added left off.
void AddPicture(QTextEdit* memo, const QImage& picture)
{
    QTextCursor cursor(memo->document());
    cursor.movePosition(QTextCursor::End);
    if (!memo->document()->isEmpty())
        cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
    cursor.insertImage(picture);
    memo->setTextCursor(cursor);
}

} // namespace

void TStatForm::BtnCalcStatClick()
{
    auto sample = std::make_unique<TSizeSample>();
    GetData(*sample);
    if (sample->Count == 0) {
        AppDialogs().ShowMessage(QString::fromUtf8(NoDataText));
        return;
    }
    TDlgCaseCalcDistrib& dialog = CaseCalcDistribDialog();
    if (AppDialogs().Exec(&dialog) != QDialog::Accepted)
        return;

    const auto result = std::make_unique<DistribResult>(CalcDistribution(
        *sample, dialog.ButtonV->isChecked(), Host->RasprLaw(), Host->ChartBars(), Host->ChartCurves()));
    if (result->CalcFailed)
        AppDialogs().ShowMessage(QString::fromUtf8(CannotFinishText));
    for (const QString& line : result->Lines)
        AppendLine(line);
    if (result->RasprLaw != Host->RasprLaw())
        Host->SetRasprLaw(result->RasprLaw);
    AppendLine(QString());
    if (result->ChartFailed) {
        AppDialogs().ShowMessage(QString::fromUtf8(CannotFinishText));
        return;
    }
    QGuiApplication::clipboard()->setImage(result->Chart);
    AddPicture(Memo, result->Chart);
}

} // namespace druvik
