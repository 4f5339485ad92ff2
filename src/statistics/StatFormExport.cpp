// The exports of the statistics window: the sample as a table for a spreadsheet,
// the results log for a word processor, and the log saved as a report file.
#include "StatForm.h"

#include "RtfWriter.h"
#include "core/NumberText.h"
#include "desktop/OpenDocument.h"
#include "files/WholeFile.h"
#include "platform/Dialogs.h"
#include "platform/WindowFile.h"

#include <QDir>
#include <QFileInfo>
#include <QTextEdit>

#include <memory>
#include <stdexcept>

namespace druvik {

namespace {

// The table is named as tab-separated values, the type that spreadsheets take
// (a ".txt" would go to a text editor); its content is the plain text of the table.
const char* const ExcelFileName = "TempFile.tsv";
const char* const ExcelType = "text/tab-separated-values";
const char* const WordFileName = "TempFile.rtf";
const char* const WordType = "application/rtf";
const char* const ReportCaption = "Сохранить результаты";
const char* const ReportFilter = "RTF файлы (*.rtf);;Все файлы (*.*)";
const char* const ReportDefaultExt = ".rtf";

class ExportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

QString Shown(const QString& fileName)
{
    return QDir::toNativeSeparators(fileName);
}

// Writes the file whole or not at all: a file that cannot be written keeps what
// it held before. A file of the export folder replaces whatever stands under its
// name there, a link included, and never writes through one.
void WriteWhole(const QString& fileName, const QByteArray& bytes, LinkMode links = LinkMode::FollowLink)
{
    QString reason;
    if (!WriteWholeFile(fileName, bytes, reason, links))
        throw ExportError(QStringLiteral("Не удалось записать файл %1:\n%2\nФайл не изменён.")
                              .arg(Shown(fileName), reason)
                              .toStdString());
}

// Hands the file to the desktop's program for its type; nothing comes back from
// that program, but a file that no program for its type opens, or a launch that
// fails, is told. kind names the program wanted, for the message.
void OpenExported(const QString& fileName, const char* mimeType, const QString& kind)
{
    const OpenOutcome outcome = OpenDocument(fileName, QLatin1String(mimeType));
    switch (outcome.result) {
    case OpenResult::Opened:
        return;
    case OpenResult::OpenedAsText:
        AppDialogs().ShowMessage(QStringLiteral("Не найдена %1: файл %2 открыт как текст в программе «%3».")
                                     .arg(kind, Shown(fileName), outcome.application));
        return;
    case OpenResult::NoApplication:
        AppDialogs().ShowMessage(QStringLiteral("Не удалось открыть файл %1:\nне найдена %2 и нет программы "
                                                "для текстовых файлов.")
                                     .arg(Shown(fileName), kind));
        return;
    case OpenResult::LaunchFailed:
        AppDialogs().ShowMessage(QStringLiteral("Не удалось открыть файл %1:\nпрограмма «%2» не запустилась.")
                                     .arg(Shown(fileName), outcome.application));
        return;
    }
}

// The sample as the spreadsheet reads it: size in format F, TAB, count, CR LF.
QByteArray ExcelText(const TSizeSample& Sample)
{
    QByteArray out;
    for (int i = 1; i <= Sample.Count; ++i) {
        out += FormatFixed(Sample.Values[i], 6, 3).c_str();
        out += '\t';
        out += QByteArray::number(Sample.Counts[i]);
        out += "\r\n";
    }
    return out;
}

bool IsPlainTextName(const QString& fileName)
{
    return QFileInfo(fileName).suffix().compare(QLatin1String("txt"), Qt::CaseInsensitive) == 0;
}

} // namespace

void TStatForm::ToExcelClick()
{
    auto sample = std::make_unique<TSizeSample>();
    GetData(*sample);
    // At most 10000 short lines: written at once, the window has no time to freeze.
    // A new file every time: an application that has the last one open would only raise it.
    const QString fileName = FreshExportFile(QLatin1String(ExcelFileName));
    WriteWhole(fileName, ExcelText(*sample), LinkMode::ReplaceLink);
    OpenExported(fileName, ExcelType, QStringLiteral("программа для электронных таблиц"));
}

void TStatForm::ToWordClick()
{
    const QString fileName = FreshExportFile(QLatin1String(WordFileName));
    WriteWhole(fileName, DocumentRtf(*Memo->document()), LinkMode::ReplaceLink);
    OpenExported(fileName, WordType, QStringLiteral("программа для документов RTF"));
}

void TStatForm::SaveResultsClick()
{
    const QString caption = QString::fromUtf8(ReportCaption);
    QString filter = QString::fromUtf8(ReportFilter).section(QLatin1String(";;"), 0, 0);
    // A sample that came from a file has its report beside it.
    const QString sampleFile = WindowFile(this);
    const QString start = sampleFile.isEmpty() ? QString() : QFileInfo(sampleFile).absolutePath();
    QString fileName = AppDialogs().GetSaveFileName(this, caption, start, QString::fromUtf8(ReportFilter), &filter);
    if (fileName.isEmpty())
        return;
    // A name typed without an extension gets the default one; the dialog asked
    // about the name as typed, so a file that the longer name finds is asked about here.
    if (QFileInfo(fileName).suffix().isEmpty() && !fileName.endsWith(QLatin1Char('.'))) {
        fileName += QLatin1String(ReportDefaultExt);
        if (QFileInfo::exists(fileName) && !ConfirmReplace(fileName, caption))
            return;
    }
    const QTextDocument& log = *Memo->document();
    WriteWhole(fileName, IsPlainTextName(fileName) ? DocumentPlainText(log) : DocumentRtf(log));
}

} // namespace druvik
