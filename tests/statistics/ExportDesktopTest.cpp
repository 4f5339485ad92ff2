// The exports as a desktop receives them: which application the files go to, and
// what a spreadsheet makes of the table.
#include "desktop/OpenDocument.h"
#include "statistics/StatForm.h"
#include "StatTestSupport.h"
#include "support/DesktopFixture.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUrl>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace druvik;
using test::S;

namespace {

class ExportDesktopTest : public ::testing::Test {
protected:
    test::PrivateDesktop desktop;
    QByteArray savedTmpDir = qgetenv("TMPDIR");
    test::FakeStatHost host;
    TStatForm form{&host};
    test::DialogsScope scope;

    void SetUp() override
    {
        ASSERT_TRUE(desktop.root.isValid());
        QDir().mkpath(desktop.Path("tmp"));
        qputenv("TMPDIR", QFile::encodeName(desktop.Path("tmp")));
        SetDocumentOpener({});
    }
    void TearDown() override
    {
        if (savedTmpDir.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", savedTmpDir);
    }
    // A file of this instance's export folder.
    QString ExportPath(const char* name) const { return QDir(ExportFolder()).filePath(QLatin1String(name)); }
};

// The cells of the first sheet of a flat OpenDocument spreadsheet, row by row:
// a number as its value, any other cell as "text:" and its text.
QList<QStringList> SheetCells(const QByteArray& fods)
{
    QList<QStringList> rows;
    QXmlStreamReader xml(fods);
    bool inFirstTable = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.qualifiedName() == QLatin1String("table:table")) {
            if (inFirstTable || !rows.isEmpty())
                break;
            inFirstTable = true;
        } else if (xml.isEndElement() && xml.qualifiedName() == QLatin1String("table:table")) {
            break;
        } else if (inFirstTable && xml.isStartElement() && xml.qualifiedName() == QLatin1String("table:table-row")) {
            rows << QStringList();
        } else if (inFirstTable && xml.isStartElement() && xml.qualifiedName() == QLatin1String("table:table-cell")) {
            const QXmlStreamAttributes a = xml.attributes();
            const QString type = a.value(QLatin1String("office:value-type")).toString();
            if (type == QLatin1String("float"))
                rows.last() << a.value(QLatin1String("office:value")).toString();
            else if (!type.isEmpty())
                rows.last() << S("text:") + xml.readElementText(QXmlStreamReader::IncludeChildElements);
        }
    }
    return rows;
}

} // namespace

TEST_F(ExportDesktopTest, TableGoesToTheSpreadsheetAndReportToTheWordProcessor)
{
    desktop.AddRecorder(S("usr"), S("editor.desktop"), S("editor"), S("text/plain;"));
    desktop.AddRecorder(S("usr"), S("calc.desktop"), S("calc"), S("text/csv;text/tab-separated-values;"), {},
                        S("--calc %U"));
    form.SetData(test::MakeSample({{1.5, 2}, {12345.6789, 1}}));
    form.BtnToExcel->click();
    const QString table = ExportPath("TempFile.tsv");
    EXPECT_EQ(desktop.Recorded(S("calc")),
              (QStringList{S("--calc"), QString::fromLatin1(QUrl::fromLocalFile(table).toEncoded())}));
    QFile file(table);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("1,500\t2\r\n12345,700\t1\r\n"));
    EXPECT_TRUE(scope.dialogs.messages.isEmpty());

    // No word processor: said, and the report is opened as text.
    form.AppendLine(S("Среднее значение: 3,500"));
    form.BtnToWord->click();
    const QString rtf = ExportPath("TempFile.rtf");
    EXPECT_EQ(desktop.Recorded(S("editor")), QStringList{rtf});
    ASSERT_EQ(scope.dialogs.messages.size(), 1);
    EXPECT_TRUE(scope.dialogs.messages[0].contains(S("Не найдена программа для документов RTF")));
    EXPECT_TRUE(scope.dialogs.messages[0].contains(S("открыт как текст в программе «editor»")));

    // With one (declaring the alias text/rtf), the report goes to it.
    desktop.AddRecorder(S("usr"), S("writer.desktop"), S("writer"), S("text/rtf;"));
    form.BtnToWord->click();
    EXPECT_EQ(desktop.Recorded(S("writer")), QStringList{ExportPath("TempFile-2.rtf")});
    EXPECT_EQ(scope.dialogs.messages.size(), 1);
    EXPECT_TRUE(scope.dialogs.errors.isEmpty());
}

TEST_F(ExportDesktopTest, WithoutSpreadsheetTheTableIsOpenedAsText)
{
    desktop.AddRecorder(S("data"), S("editor.desktop"), S("editor"), S("text/plain;"));
    form.SetData(test::MakeSample({{2, 1}}));
    form.BtnToExcel->click();
    EXPECT_EQ(desktop.Recorded(S("editor")), QStringList{ExportPath("TempFile.tsv")});
    ASSERT_EQ(scope.dialogs.messages.size(), 1);
    EXPECT_EQ(scope.dialogs.messages[0],
              S("Не найдена программа для электронных таблиц: файл %1 открыт как текст в программе «editor».")
                  .arg(QDir::toNativeSeparators(ExportPath("TempFile.tsv"))));

    // Nothing at all to open it with.
    QFile::remove(desktop.Path("data/applications/editor.desktop"));
    scope.dialogs.messages.clear();
    form.BtnToExcel->click();
    ASSERT_EQ(scope.dialogs.messages.size(), 1);
    EXPECT_TRUE(scope.dialogs.messages[0].startsWith(S("Не удалось открыть файл")));
}

// A spreadsheet's entry in the user's folder whose program was removed since is passed
// over for the working one of the system.
TEST_F(ExportDesktopTest, TableGoesToTheSpreadsheetThatIsStillInstalled)
{
    desktop.AddRecorder(S("usr"), S("calc.desktop"), S("calc"), S("text/tab-separated-values;"));
    desktop.Write("data/applications/old-calc.desktop",
                  "[Desktop Entry]\nType=Application\nName=Old Calc\nExec=/opt/removed/calc %f\n"
                  "MimeType=text/tab-separated-values;text/csv;\n");
    form.SetData(test::MakeSample({{2, 1}}));
    form.BtnToExcel->click();
    EXPECT_EQ(desktop.Recorded(S("calc")), QStringList{ExportPath("TempFile.tsv")});
    EXPECT_TRUE(scope.dialogs.messages.isEmpty()) << scope.dialogs.messages.join('\n').toStdString();
    EXPECT_TRUE(scope.dialogs.errors.isEmpty());
}

// LibreOffice, run headless with a profile of its own, reads the exported table as
// two columns of numbers with the Russian decimal comma.
TEST_F(ExportDesktopTest, SpreadsheetReadsTheTableAsTwoColumnsOfNumbers)
{
    const QString soffice = QStandardPaths::findExecutable(S("soffice"));
    if (soffice.isEmpty())
        GTEST_SKIP() << "soffice (LibreOffice) is not installed: scripts/setup installs LibreOffice Calc";

    desktop.AddRecorder(S("usr"), S("calc.desktop"), S("calc"), S("text/tab-separated-values;"));
    form.SetData(test::MakeSample({{1.5, 2}, {12345.6789, 1}, {1234567, 65535}, {0.0004, 7}}));
    form.BtnToExcel->click();
    const QStringList opened = desktop.Recorded(S("calc"));
    ASSERT_EQ(opened.size(), 1);

    const QString out = desktop.Path("converted");
    QByteArray log;
    // Tab-separated, UTF-8, from line 1, numbers read in the Russian language (1049).
    ASSERT_TRUE(test::RunOffice(soffice, desktop.Path(""),
                                {S("--infilter=Text - txt - csv (StarCalc):9,34,76,1,,1049"), S("--convert-to"),
                                 S("fods"), S("--outdir"), out, opened[0]},
                                log));
    QFile converted(QDir(out).filePath(S("TempFile.fods")));
    ASSERT_TRUE(converted.open(QIODevice::ReadOnly)) << log.toStdString();
    const QList<QStringList> cells = SheetCells(converted.readAll());
    EXPECT_EQ(cells, (QList<QStringList>{{S("1.5"), S("2")},
                                         {S("12345.7"), S("1")},
                                         {S("1234570"), S("65535")},
                                         {S("0"), S("7")}}));
}
