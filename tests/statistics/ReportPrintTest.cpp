// The report as a word processor prints it: LibreOffice lays the log of one calculation,
// its report and its chart, on one A4 page.
#include "statistics/DlgCaseCalcDistrib.h"
#include "statistics/RtfWriter.h"
#include "statistics/StatForm.h"
#include "StatTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace druvik;

namespace {

using test::S;

// The log of a user's road through a grouped sample: the quick summaries, then one
// calculation with its report, an empty line and the chart.
QByteArray ReportRtf()
{
    test::DialogsScope scope;
    test::FakeStatHost host;
    TStatForm form(&host);
    form.SetData(test::MakeSample({{10, 2}, {20, 9}, {30, 21}, {40, 30}, {50, 18}, {60, 11}, {70, 6}, {80, 3}}));
    for (QToolButton* summary : {form.BtnMeanSel, form.BtnSumSel, form.BtnMinSel, form.BtnMaxSel, form.BtnFSel})
        summary->click();
    scope.dialogs.execs.push_back([](QDialog*) { return QDialog::Accepted; });
    form.BtnCalcStatClick();
    EXPECT_TRUE(scope.dialogs.messages.isEmpty()) << scope.dialogs.messages.join('\n').toStdString();
    return DocumentRtf(*form.Memo->document());
}

} // namespace

TEST(ReportPrint, TheReportNamesA4Paper)
{
    const QByteArray rtf = ReportRtf();
    // A4 (210 x 297 mm) in twips, with margins of 2 cm.
    EXPECT_TRUE(rtf.contains("\\paperw11906\\paperh16838")) << rtf.left(300).toStdString();
    EXPECT_TRUE(rtf.contains("\\margl1134\\margr1134\\margt1134\\margb1134")) << rtf.left(300).toStdString();
}

TEST(ReportPrint, LibreOfficePrintsTheReportOnOnePage)
{
    const QString soffice = QStandardPaths::findExecutable(S("soffice"));
    if (soffice.isEmpty())
        GTEST_SKIP() << "soffice (LibreOffice) is not installed: scripts/setup installs it";
    // Writer's library lies beside the program it runs in.
    if (!QFileInfo::exists(QFileInfo(QFileInfo(soffice).canonicalFilePath()).dir().filePath(S("libswlo.so"))))
        GTEST_SKIP() << "LibreOffice Writer is not installed: scripts/setup installs it";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString rtfPath = dir.filePath(S("report.rtf"));
    test::PutFile(rtfPath, ReportRtf());

    QByteArray log;
    ASSERT_TRUE(test::RunOffice(soffice, dir.path(),
                                {S("--convert-to"), S("pdf:writer_pdf_Export"), S("--outdir"), dir.path(), rtfPath}, log));
    QFile pdf(dir.filePath(S("report.pdf")));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly)) << log.toStdString();
    const QByteArray bytes = pdf.readAll();
    const qsizetype pages = QString::fromLatin1(bytes).count(QRegularExpression(S("/Type\\s*/Page(?!s)")));
    EXPECT_EQ(pages, 1) << qPrintable(dir.path());
    // The page is A4: 595 x 842 points.
    EXPECT_TRUE(QString::fromLatin1(bytes).contains(
        QRegularExpression(S("/MediaBox\\s*\\[\\s*0\\s+0\\s+595(\\.\\d+)?\\s+84[12](\\.\\d+)?\\s*\\]"))));
    if (HasFailure())
        dir.setAutoRemove(false);
}
