#include "desktop/OpenDocument.h"
#include "platform/WindowFile.h"
#include "statistics/ResultsLog.h"
#include "statistics/RtfWriter.h"
#include "statistics/StatForm.h"
#include "statistics/StatGrid.h"
#include "StatTestSupport.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>

#include <gtest/gtest.h>

#include <csignal>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace druvik;
using test::S;

namespace {

// What a word processor makes of an RTF file, as far as the tests need it: the
// paragraphs' text and the pictures.
struct RtfPicture {
    QImage image;
    int widthGoal = 0, heightGoal = 0;
};
struct ParsedRtf {
    QString header; // the control words before the first text
    QStringList paragraphs{QString()};
    QList<RtfPicture> pictures;
    bool balanced = false;
};

// A control word at pos (after its backslash): name, optional number, and the
// one space that may end it.
struct ControlWord {
    QByteArray name;
    int value = 0;
    bool hasValue = false;
};
ControlWord ReadControl(const QByteArray& rtf, qsizetype& pos)
{
    ControlWord w;
    while (pos < rtf.size() && std::isalpha(static_cast<unsigned char>(rtf[pos])))
        w.name += rtf[pos++];
    qsizetype start = pos;
    if (pos < rtf.size() && rtf[pos] == '-')
        ++pos;
    while (pos < rtf.size() && std::isdigit(static_cast<unsigned char>(rtf[pos])))
        ++pos;
    if (pos > start) {
        w.value = rtf.mid(start, pos - start).toInt();
        w.hasValue = true;
    }
    if (pos < rtf.size() && rtf[pos] == ' ')
        ++pos;
    return w;
}

qsizetype GroupEnd(const QByteArray& rtf, qsizetype open)
{
    int depth = 0;
    for (qsizetype i = open; i < rtf.size(); ++i) {
        if (rtf[i] == '\\') {
            ++i;
        } else if (rtf[i] == '{') {
            ++depth;
        } else if (rtf[i] == '}' && --depth == 0) {
            return i;
        }
    }
    return -1;
}

RtfPicture ParsePicture(const QByteArray& group)
{
    RtfPicture p;
    qsizetype pos = 1;
    QByteArray hex;
    bool png = false;
    while (pos < group.size() - 1) {
        const char c = group[pos];
        if (c == '\\') {
            ++pos;
            const ControlWord w = ReadControl(group, pos);
            png = png || w.name == "pngblip";
            if (w.name == "picwgoal")
                p.widthGoal = w.value;
            if (w.name == "pichgoal")
                p.heightGoal = w.value;
        } else {
            if (std::isxdigit(static_cast<unsigned char>(c)))
                hex += c;
            ++pos;
        }
    }
    if (png)
        p.image = QImage::fromData(QByteArray::fromHex(hex), "PNG");
    return p;
}

ParsedRtf ParseRtf(const QByteArray& rtf)
{
    ParsedRtf out;
    out.balanced = rtf.startsWith("{\\rtf1") && GroupEnd(rtf, 0) == rtf.trimmed().size() - 1;
    qsizetype pos = 1;
    bool inText = false;
    while (pos < rtf.size()) {
        const char c = rtf[pos];
        if (c == '{') {
            const qsizetype end = GroupEnd(rtf, pos);
            const QByteArray group = rtf.mid(pos, end - pos + 1);
            if (group.startsWith("{\\pict"))
                out.pictures << ParsePicture(group);
            else if (group.startsWith("{\\fonttbl")) {
                if (!inText)
                    out.header += QString::fromLatin1(group);
            } else {
                ++pos; // a group of formatting: its text counts
                continue;
            }
            pos = end + 1;
        } else if (c == '}' || c == '\r' || c == '\n') {
            ++pos;
        } else if (c == '\\') {
            ++pos;
            if (pos < rtf.size() && !std::isalpha(static_cast<unsigned char>(rtf[pos]))) {
                if (rtf[pos] == '\'') {
                    out.paragraphs.last() += QChar(0xFFFD); // no fallback expected outside \u
                    pos += 3;
                } else {
                    out.paragraphs.last() += QChar(rtf[pos++]);
                }
                inText = true;
                continue;
            }
            const ControlWord w = ReadControl(rtf, pos);
            if (!inText)
                out.header += '\\' + QString::fromLatin1(w.name) + (w.hasValue ? QString::number(w.value) : QString());
            if (w.name == "par") {
                out.paragraphs << QString();
                inText = true;
            } else if (w.name == "tab") {
                out.paragraphs.last() += '\t';
            } else if (w.name == "line") {
                out.paragraphs.last() += '\n';
            } else if (w.name == "u") {
                out.paragraphs.last() += QChar(static_cast<char16_t>(w.value));
                inText = true;
                // skip the one fallback character
                if (pos < rtf.size() && rtf[pos] == '\\' && pos + 1 < rtf.size() && rtf[pos + 1] == '\'')
                    pos += 4;
                else
                    ++pos;
            }
        } else {
            out.paragraphs.last() += QChar(c);
            inText = true;
            ++pos;
        }
    }
    return out;
}

class ExportTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QByteArray savedTmpDir = qgetenv("TMPDIR");
    test::FakeStatHost host;
    TStatForm form{&host};
    test::DialogsScope scope;
    QStringList opened, openedTypes;
    OpenOutcome launch{OpenResult::Opened, QStringLiteral("Calc")};

    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        // The per-user export folder is made inside the test's own temporary folder.
        qputenv("TMPDIR", QFile::encodeName(tmp.path()));
        SetDocumentOpener([this](const QString& name, const QString& type) {
            opened << name;
            openedTypes << type;
            return launch;
        });
    }
    void TearDown() override
    {
        SetDocumentOpener({});
        if (savedTmpDir.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", savedTmpDir);
    }

    // The user's private folder, and a file of this instance's folder inside it.
    QString UserFolder() const { return QDir(tmp.path()).filePath(QStringLiteral("Druvik2-%1").arg(getuid())); }
    QString ExportPath(const char* name) const { return QDir(ExportFolder()).filePath(QLatin1String(name)); }
    // Two lines of text and the chart-like picture on a line of its own.
    QImage FillLog()
    {
        form.AppendLine(S("Среднее значение: 3,500"));
        form.AppendLine(S("a{b}\\c\tё № Ω"));
        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(qRgb(200, 30, 60));
        QTextCursor cursor(form.Memo->document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertBlock();
        cursor.insertImage(picture);
        return picture;
    }
    QStringList Messages() const { return scope.dialogs.messages; }
    QStringList Errors() const { return scope.dialogs.errors; }
};

} // namespace

TEST_F(ExportTest, ExcelGetsTheSampleAsTabSeparatedLines)
{
    form.SetData(test::MakeSample({{1.5, 2}, {12345.6789, 1}, {1234567, 65535}}));
    // The sample ends at the first size that is no number.
    form.StringGrid->SetCell(1, 3, S("abc"));
    form.StringGrid->SetCell(1, 4, S("7"));
    form.BtnToExcel->click();

    // Named and typed as tab-separated values, so that it goes to the spreadsheet.
    const QString file = ExportPath("TempFile.tsv");
    EXPECT_EQ(test::FileBytes(file), QByteArray("1,500\t2\r\n12345,700\t1\r\n1,23457E006\t65535\r\n"));
    EXPECT_EQ(opened, QStringList{file});
    EXPECT_EQ(openedTypes, QStringList{S("text/tab-separated-values")});
    EXPECT_TRUE(Errors().isEmpty());
    EXPECT_TRUE(Messages().isEmpty());

    // The folders, the user's and the instance's in it, are the user's own and closed to others.
    for (const QString& folder : {UserFolder(), QFileInfo(file).path()}) {
        struct stat st {};
        ASSERT_EQ(lstat(QFile::encodeName(folder).constData(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_EQ(st.st_uid, getuid());
    }
    EXPECT_EQ(QFileInfo(QFileInfo(file).path()).path(), UserFolder());

    // An empty sample gives an empty file, which is opened too.
    form.ClearData();
    form.BtnToExcel->click();
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[1], ExportPath("TempFile-2.tsv"));
    EXPECT_EQ(test::FileBytes(opened[1]), QByteArray());
}

TEST_F(ExportTest, WordGetsTheLogAsRtfWithItsPicture)
{
    const QImage picture = FillLog();
    form.BtnToWord->click();

    const QString file = ExportPath("TempFile.rtf");
    ASSERT_EQ(opened, QStringList{file});
    EXPECT_EQ(openedTypes, QStringList{S("application/rtf")});
    const QByteArray rtf = test::FileBytes(file);
    const ParsedRtf parsed = ParseRtf(rtf);
    EXPECT_TRUE(parsed.balanced);
    EXPECT_TRUE(parsed.header.startsWith(S("\\rtf1\\ansi\\ansicpg1251"))) << parsed.header.toStdString();
    EXPECT_EQ(parsed.paragraphs, (QStringList{S("Среднее значение: 3,500"), S("a{b}\\c\tё № Ω"), QString()}));
    // Cyrillic goes as \uN with its Windows-1251 byte for older readers; a character
    // that code page lacks falls back to a question mark.
    EXPECT_TRUE(rtf.contains("\\u1057\\'d1")) << rtf.left(400).toStdString();
    EXPECT_TRUE(rtf.contains("\\u937?"));
    ASSERT_EQ(parsed.pictures.size(), 1);
    const RtfPicture& p = parsed.pictures[0];
    ASSERT_FALSE(p.image.isNull());
    EXPECT_EQ(p.image.size(), picture.size());
    EXPECT_EQ(p.image.pixel(20, 15), picture.pixel(20, 15));
    EXPECT_EQ(p.widthGoal, 40 * 15);
    EXPECT_EQ(p.heightGoal, 30 * 15);

    // A second export is a new file, so that a word processor that has the first one open
    // opens it rather than raising the old one; the first stays as it was until the end.
    form.Memo->clear();
    form.AppendLine(S("новый"));
    form.BtnToWord->click();
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[1], ExportPath("TempFile-2.rtf"));
    EXPECT_EQ(ParseRtf(test::FileBytes(opened[1])).paragraphs, QStringList{S("новый")});
    EXPECT_EQ(test::FileBytes(file), rtf);
    // The program's end takes them away, with the instance's folder; the user's stays.
    const QString folder = QFileInfo(file).path();
    RemoveExportFolder();
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_TRUE(QFileInfo(UserFolder()).isDir());
}

// Two instances never share a folder; one that ended without removing its folder (killed)
// loses it at the next instance's first export, while a running one keeps its own.
TEST_F(ExportTest, EachInstanceHasAFolderOfItsOwn)
{
    form.SetData(test::MakeSample({{2, 1}}));
    form.BtnToExcel->click();
    ASSERT_EQ(opened.size(), 1);
    const QString mine = QFileInfo(opened[0]).path();
    // Another instance, running: a folder of the same form that its process holds locked.
    const QString running = QDir(UserFolder()).filePath(S("4242-abcdef"));
    const QString ended = QDir(UserFolder()).filePath(S("4243-abcdef"));
    const QString foreign = QDir(UserFolder()).filePath(S("notes"));
    for (const QString& folder : {running, ended, foreign}) {
        ASSERT_TRUE(QDir().mkpath(folder + S("/sub")));
        test::PutFile(folder + S("/TempFile.rtf"), "other");
    }
    const int held = open(QFile::encodeName(running).constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    // This instance's folder goes (the program ended); the next export makes a new one.
    RemoveExportFolder();
    form.BtnToExcel->click();
    close(held);
    ASSERT_EQ(opened.size(), 2);
    const QString next = QFileInfo(opened[1]).path();
    EXPECT_NE(next, mine);
    EXPECT_EQ(test::FileBytes(opened[1]), QByteArray("2,000\t1\r\n"));
    EXPECT_FALSE(QFileInfo::exists(mine));
    EXPECT_FALSE(QFileInfo::exists(ended));
    EXPECT_EQ(test::FileBytes(running + S("/TempFile.rtf")), QByteArray("other"));
    EXPECT_EQ(test::FileBytes(foreign + S("/TempFile.rtf")), QByteArray("other"));
}

TEST_F(ExportTest, PictureSizeFollowsTheFormatTheLogShowsItAt)
{
    QTextDocument document;
    QImage picture(80, 40, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    document.addResource(QTextDocument::ImageResource, QUrl(S("p")), picture);
    QTextImageFormat format;
    format.setName(S("p"));
    format.setWidth(40); // shown at half size, height scaled with it
    QTextCursor(&document).insertImage(format);
    const ParsedRtf parsed = ParseRtf(DocumentRtf(document));
    ASSERT_EQ(parsed.pictures.size(), 1);
    EXPECT_EQ(parsed.pictures[0].image.size(), QSize(80, 40));
    EXPECT_EQ(parsed.pictures[0].widthGoal, 40 * 15);
    EXPECT_EQ(parsed.pictures[0].heightGoal, 20 * 15);
}

TEST_F(ExportTest, FileThatNoProgramForItsTypeOpensIsTold)
{
    form.SetData(test::MakeSample({{2, 1}}));
    const QString table = S("TempFile"), rtf = S("TempFile"); // each export names its own file
    struct Case {
        OpenResult result;
        bool word;
        QStringList parts; // what the one message says
    };
    const Case cases[] = {
        {OpenResult::OpenedAsText, false,
         {S("Не найдена программа для электронных таблиц"), table, S("открыт как текст"), S("«Calc»")}},
        {OpenResult::OpenedAsText, true, {S("Не найдена программа для документов RTF"), rtf, S("открыт как текст")}},
        {OpenResult::NoApplication, false,
         {S("Не удалось открыть файл"), table, S("не найдена программа для электронных таблиц")}},
        {OpenResult::NoApplication, true, {S("Не удалось открыть файл"), rtf, S("не найдена программа для документов RTF")}},
        {OpenResult::LaunchFailed, false, {S("Не удалось открыть файл"), table, S("программа «Calc» не запустилась")}},
        {OpenResult::LaunchFailed, true, {S("Не удалось открыть файл"), rtf, S("программа «Calc» не запустилась")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.result) * 2 + c.word);
        scope.dialogs.messages.clear();
        launch.result = c.result;
        (c.word ? form.BtnToWord : form.BtnToExcel)->click();
        ASSERT_EQ(Messages().size(), 1);
        for (const QString& part : c.parts)
            EXPECT_TRUE(Messages()[0].contains(part)) << Messages()[0].toStdString() << " / " << part.toStdString();
        EXPECT_TRUE(Messages()[0].contains(QDir::toNativeSeparators(opened.last()))) << Messages()[0].toStdString();
        EXPECT_TRUE(opened.last().endsWith(c.word ? S(".rtf") : S(".tsv"))) << opened.last().toStdString();
    }
    // The file is written whatever became of it.
    EXPECT_EQ(test::FileBytes(ExportPath("TempFile.tsv")), QByteArray("2,000\t1\r\n"));
    EXPECT_TRUE(Errors().isEmpty());
    // An opened file is not talked about.
    scope.dialogs.messages.clear();
    launch.result = OpenResult::Opened;
    form.BtnToExcel->click();
    form.BtnToWord->click();
    EXPECT_TRUE(Messages().isEmpty());
}

TEST_F(ExportTest, ExportFolderThatIsNotAFolderStopsTheExport)
{
    // Something else in the place of the folder: refused, nothing is opened.
    test::PutFile(UserFolder(), "not a folder");
    form.BtnToWord->click();
    EXPECT_TRUE(opened.isEmpty());
    ASSERT_EQ(Errors().size(), 1);
    EXPECT_TRUE(Errors()[0].contains(S("Папка для временных файлов")));
}

TEST_F(ExportTest, ALooseExportFolderIsEmptiedAndNoPlantedLinkIsFollowed)
{
    // The user's folder made earlier open to anyone, with links planted in it under the
    // export files' names, in it and in a folder like an instance's, and more besides.
    const QString folder = UserFolder();
    ASSERT_TRUE(QDir().mkpath(folder + S("/sub/deeper")));
    ASSERT_TRUE(QDir().mkpath(folder + S("/1-abcdef")));
    ASSERT_EQ(chmod(QFile::encodeName(folder).constData(), 0777), 0);
    const QString victim = QDir(tmp.path()).filePath(S("victim.txt"));
    test::PutFile(victim, "precious");
    for (const char* name : {"/TempFile.rtf", "/TempFile.tsv", "/1-abcdef/TempFile.rtf", "/1-abcdef/TempFile-2.rtf"})
        ASSERT_TRUE(QFile::link(victim, folder + QLatin1String(name)));
    test::PutFile(folder + S("/planted.txt"), "x");
    test::PutFile(folder + S("/sub/deeper/planted.txt"), "x");

    FillLog();
    form.BtnToWord->click();
    EXPECT_TRUE(Errors().isEmpty()) << Errors().join('\n').toStdString();
    EXPECT_EQ(test::FileBytes(victim), QByteArray("precious"));
    ASSERT_EQ(opened.size(), 1);
    const QString rtf = opened[0];
    EXPECT_FALSE(QFileInfo(rtf).isSymLink());
    EXPECT_EQ(ParseRtf(test::FileBytes(rtf)).paragraphs.size(), 3);
    // Closed to others, and nothing in it that the program did not write.
    struct stat st {};
    ASSERT_EQ(lstat(QFile::encodeName(folder).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    const QString instance = QFileInfo(QFileInfo(rtf).path()).fileName();
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList{instance});
    EXPECT_EQ(QFileInfo(rtf).fileName(), S("TempFile.rtf"));

    // A link under the name of an export file in the closed folder is not followed: the
    // export takes a name of its own.
    ASSERT_TRUE(QFile::link(victim, ExportPath("TempFile.tsv")));
    form.SetData(test::MakeSample({{2, 1}}));
    form.BtnToExcel->click();
    EXPECT_EQ(test::FileBytes(victim), QByteArray("precious"));
    ASSERT_EQ(opened.size(), 2);
    EXPECT_FALSE(QFileInfo(opened[1]).isSymLink());
    EXPECT_EQ(test::FileBytes(opened[1]), QByteArray("2,000\t1\r\n"));
    // The folder itself as a link is refused.
    const QString elsewhere = QDir(tmp.path()).filePath(S("elsewhere"));
    ASSERT_TRUE(QDir().rename(folder, elsewhere));
    ASSERT_EQ(chmod(QFile::encodeName(elsewhere).constData(), 0777), 0);
    ASSERT_TRUE(QFile::link(elsewhere, folder));
    form.BtnToExcel->click();
    ASSERT_EQ(Errors().size(), 1);
    EXPECT_TRUE(Errors()[0].contains(S("Папка для временных файлов")));
    EXPECT_EQ(opened.size(), 2);
}

TEST_F(ExportTest, SavedReportIsOfferedTheFolderOfTheSamplesFile)
{
    form.AppendLine(S("x"));
    // A sample that has no file: the dialog's own start, the last folder used.
    form.BtnSaveResults->click();
    // One from a file: that file's folder.
    SetWindowFile(&form, QDir(tmp.path()).filePath(S("data/grains.dru")));
    form.BtnSaveResults->click();
    EXPECT_EQ(scope.dialogs.saveStarts, (QStringList{QString(), QDir(tmp.path()).filePath(S("data"))}));
}

TEST_F(ExportTest, SavedReportIsPlainTextOnlyForTxtNames)
{
    FillLog();
    const QByteArray plain = S("Среднее значение: 3,500\r\na{b}\\c\tё № Ω\r\n\r\n").toUtf8();
    const QDir dir(tmp.path());
    struct Case {
        const char* typed;
        const char* written;
        bool plainText;
    };
    for (const Case& c : {Case{"report.TXT", "report.TXT", true}, Case{"r.txt", "r.txt", true},
                          Case{"report.doc", "report.doc", false}, Case{"report", "report.rtf", false},
                          Case{"report.txt.rtf", "report.txt.rtf", false}}) {
        SCOPED_TRACE(c.typed);
        scope.dialogs.saveNames.push_back(dir.filePath(QLatin1String(c.typed)));
        form.BtnSaveResults->click();
        const QByteArray bytes = test::FileBytes(dir.filePath(QLatin1String(c.written)));
        if (c.plainText) {
            EXPECT_EQ(bytes, plain);
        } else {
            const ParsedRtf parsed = ParseRtf(bytes);
            EXPECT_TRUE(parsed.balanced);
            EXPECT_EQ(parsed.paragraphs.size(), 3);
            EXPECT_EQ(parsed.pictures.size(), 1);
        }
    }
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(S("report"))));
    EXPECT_TRUE(Errors().isEmpty());
    EXPECT_TRUE(opened.isEmpty());

    // Cancelled: nothing is written.
    const int files = int(dir.entryList(QDir::Files).size());
    form.BtnSaveResults->click();
    EXPECT_EQ(int(dir.entryList(QDir::Files).size()), files);
}

TEST_F(ExportTest, DefaultExtensionAsksBeforeReplacingTheFileItFinds)
{
    form.AppendLine(S("x"));
    const QString rtf = QDir(tmp.path()).filePath(S("old.rtf"));
    test::PutFile(rtf, "old");
    scope.dialogs.saveNames.push_back(QDir(tmp.path()).filePath(S("old")));
    scope.dialogs.buttons.push_back(Dialogs::No);
    form.BtnSaveResults->click();
    EXPECT_EQ(Messages().size(), 1);
    EXPECT_EQ(test::FileBytes(rtf), QByteArray("old"));

    scope.dialogs.saveNames.push_back(QDir(tmp.path()).filePath(S("old")));
    scope.dialogs.buttons.push_back(Dialogs::Yes);
    form.BtnSaveResults->click();
    EXPECT_EQ(ParseRtf(test::FileBytes(rtf)).paragraphs, QStringList{S("x")});
}

TEST_F(ExportTest, FailedSaveKeepsTheOldFileAndSaysSo)
{
    form.AppendLine(S("новое"));
    const QString name = QDir(tmp.path()).filePath(S("report.txt"));
    test::PutFile(name, "old");
    ASSERT_EQ(test::FileBytes(name), QByteArray("old"));
    scope.dialogs.saveNames.push_back(name);
    {
        // Files may grow to one byte only, so the save fails while it writes (even for a
        // user whom permissions do not stop).
        rlimit saved {};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
        const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        small.rlim_cur = 1;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        form.BtnSaveResults->click();
        setrlimit(RLIMIT_FSIZE, &saved);
        signal(SIGXFSZ, oldHandler);
    }
    EXPECT_EQ(test::FileBytes(name), QByteArray("old"));
    ASSERT_EQ(Errors().size(), 1);
    EXPECT_TRUE(Errors()[0].contains(S("Не удалось записать файл"))) << Errors()[0].toStdString();
    EXPECT_TRUE(Errors()[0].contains(S("Файл не изменён")));
}
