// The plug-in function viewer's window: its lines from the library's count and names.
#include "viewer/FunctionsReader.h"
#include "viewer/ViewerForm.h"

#include "support/HelperProcesses.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace d2view {
namespace {

// The records the tests set.
TAddFunctionName FakeNames[150];

// What a library reporting Count with the records above gives the window.
FunctionsList FakeList(int32_t Count)
{
    FunctionsList list;
    // Count is copied as given, even when negative, but only the first min(Count,
    // D2_ADDFUNCTIONS_MAX) records are passed on. A count of 0 or -5 therefore gives no names.
    list.Count = Count;
    for (int k = 0; k < std::min(Count, int32_t(D2_ADDFUNCTIONS_MAX)); ++k)
        list.Names.push_back(FakeNames[k]);
    return list;
}

void SetName(int k, const char* bytes, int length)
{
    // Exactly length bytes are copied, with no terminator. 255, the longest name used, still fits
    // the uint8_t Length.
    FakeNames[k].Length = uint8_t(length);
    std::memcpy(FakeNames[k].Text, bytes, size_t(length));
}

QStringList Lines(const TForm1& form)
{
    // The list's rows in display order, as the tests compare them.
    QStringList lines;
    for (int i = 0; i < form.ListBox->count(); ++i)
        lines << form.ListBox->item(i)->text();
    return lines;
}

TEST(AddFunctionsView, ShowsTheCountAndTheNamesInRecordOrder)
{
    const QString count = QStringLiteral("Number of functions: ");
    const QString heading = QStringLiteral("  List functions:");
    // FakeNames is shared by every test in this file, so it is cleared before the records are set.
    std::memset(FakeNames, 0, sizeof FakeNames);
    // These bytes are Windows-1251; the case for 3 expects them decoded to the first name line
    // shown there.
    SetName(0, "\xd1\xf0\xe5\xe4\xed\xff\xff", 7); // Windows-1251
    // An empty name must still produce its own empty line.
    SetName(1, "", 0);
    char letters[255];
    std::memset(letters, 'w', sizeof letters);
    // 255 bytes, the most Length holds, must come through whole.
    SetName(2, letters, 255);
    // Records past the count are filled, so any read beyond the count would show up as extra "n"
    // lines.
    for (int k = 3; k < 150; ++k)
        SetName(k, "n", 1);

    // Counts of 0 and -5 give only the count and heading lines. A count of 3 gives the three names
    // in record order.
    const struct Case {
        int32_t n;
        QStringList want;
    } cases[] = {
        {0, {count + "0", heading}},
        {-5, {count + "-5", heading}},
        {3, {count + "3", heading, QStringLiteral("Средняя"), QString(), QString(255, QLatin1Char('w'))}},
    };
    for (const Case& c : cases) {
        // The trace names the count of a failing case.
        SCOPED_TRACE(c.n);
        TForm1 form(FakeList(c.n));
        EXPECT_EQ(Lines(form), c.want);
    }
    // Control characters show as their symbols: each name is one line as it is.
    SetName(0, "x\n0\t\x7f", 5);
    SetName(1, "\x98", 1); // no character in Windows-1251
    TForm1 controls(FakeList(2));
    // mid(2) skips the count and heading lines. Newline, tab and DEL show as U+240A, U+2409 and
    // U+2421, and the unmapped byte shows as U+FFFD.
    EXPECT_EQ(Lines(controls).mid(2), (QStringList{QStringLiteral("x\u240A0\u2409\u2421"), QStringLiteral("\uFFFD")}));
}

TEST(AddFunctionsView, WindowLayoutAndClose)
{
    TForm1 form(FakeList(0));
    form.show();
    // Geometry is checked only after the offscreen window is exposed, so the values are the
    // laid-out ones.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("D2AddFunctions Viewer"));
    EXPECT_EQ(form.size(), QSize(329, 159));
    EXPECT_EQ(form.ListBox->geometry(), QRect(8, 8, 313, 113));
    EXPECT_EQ(form.ListBox->visualItemRect(form.ListBox->item(0)).height(), 13);
    EXPECT_EQ(form.BitBtn1->geometry(), QRect(120, 128, 75, 25));
    EXPECT_EQ(form.BitBtn1->text(), QStringLiteral("&Закрыть")); // the interface is Russian
    // The close button must hide the window.
    form.BitBtn1->click();
    EXPECT_FALSE(form.isVisible());
}

QString Library(const char* name)
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/lib") + QLatin1String(name) + QStringLiteral(".so");
}

// Reads the library through the viewer's executable, as the viewer does.
bool Read(const QString& path, FunctionsList& list, QString& error, int timeout = ReadTimeout)
{
    // The viewer's own executable is the reader that loads the library. timeout defaults to
    // ReadTimeout.
    return ReadFunctionsList(path, list, error, QCoreApplication::applicationDirPath() + QStringLiteral("/D2AddFunctionsView"),
                             timeout);
}

TEST(AddFunctionsView, ReadsTheLibraryInAProcessOfItsOwn)
{
    // A crash in a library's code must end its reader by the signal, not by a sanitizer's own
    // handling.
    druvik::test::HelperKeepsItsSignals keep;
    const QString dir = QCoreApplication::applicationDirPath();
    // The default library is the one beside the test programs.
    EXPECT_EQ(DefaultLibraryPath(), dir + QStringLiteral("/libD2AddFunctions.so"));
    FunctionsList list;
    QString error;
    ASSERT_TRUE(Read(DefaultLibraryPath(), list, error)) << qPrintable(error);
    EXPECT_EQ(Lines(TForm1(list)), (QStringList{QStringLiteral("Number of functions: 3"), QStringLiteral("  List functions:"),
                                                QStringLiteral("Средняя яркость"), QStringLiteral("Число черных пикселей"),
                                                QStringLiteral("Негатив (изменяет рисунок)")}));
    // More functions than a program uses: the count as reported, the first hundred names.
    ASSERT_TRUE(Read(Library("D2AddFunctionsTestGaps"), list, error)) << qPrintable(error);
    // The Gaps library reports 120 functions. Only D2_ADDFUNCTIONS_MAX names are kept, and the
    // first and the hundredth are checked.
    EXPECT_EQ(list.Count, 120);
    ASSERT_EQ(list.Names.size(), size_t(D2_ADDFUNCTIONS_MAX));
    EXPECT_EQ(TForm1::DecodeName(list.Names[0]), QStringLiteral("first"));
    EXPECT_EQ(TForm1::DecodeName(list.Names[99]), QStringLiteral("f100"));
    // None: the count as it is, no names.
    ASSERT_TRUE(Read(Library("D2AddFunctionsTestNone"), list, error)) << qPrintable(error);
    EXPECT_EQ(list.Count, -5);
    EXPECT_TRUE(list.Names.empty());
}

TEST(AddFunctionsView, ALibraryThatFailsItsReaderIsReported)
{
    druvik::test::HelperKeepsItsSignals keep;
    const QString noNames = Library("D2AddFunctionsTestNoNames");
    const QString missing = Library("NoSuchLibrary");
    // Every crash, whether while loading, listing or reading bad name records, must end the reader
    // with SIGSEGV and produce this message.
    const QString segv = QStringLiteral("Чтение списка функций завершилось аварийно: сигнал 11 (SIGSEGV)");
    // 300 ms shows as 0,3 because the test program sets ',' as the decimal separator.
    const QString late = QStringLiteral("Библиотека не ответила за 0,3 с");
    const struct Case {
        QString path;
        QString error;
        // Cases that set no timeout use the reader's default.
        int timeout = ReadTimeout;
    } cases[] = {
        {QStringLiteral("libD2AddFunctions.so"), QStringLiteral("Путь к библиотеке не абсолютный: libD2AddFunctions.so")},
        {missing, missing + QStringLiteral(": cannot open shared object file: No such file or directory")},
        {noNames, noNames + QStringLiteral(": в библиотеке нет функции Get_Names_D2AddFunctions")},
        {Library("D2AddFunctionsTestLoadCrash"), segv},
        {Library("D2AddFunctionsTestNamesCrash"), segv},
        {Library("D2AddFunctionsTestBadNames"), segv},
        {Library("D2AddFunctionsTestShortNames"), segv},
        {Library("D2AddFunctionsTestLoadExit"), QStringLiteral("Чтение списка функций завершилось, не вернув его")},
        {Library("D2AddFunctionsTestNamesExit"), QStringLiteral("Чтение списка функций завершилось аварийно: код выхода 65")},
        {Library("D2AddFunctionsTestNullNames"), QStringLiteral("Get_Names_D2AddFunctions не дает записей с именами функций")},
        {Library("D2AddFunctionsTestLoadHang"), late, 300},
        {Library("D2AddFunctionsTestCountHang"), late, 300},
        {Library("D2AddFunctionsTestNamesHang"), late, 300},
        // 64 MiB of garbage where the answer goes: refused after the most an answer holds.
        {Library("D2AddFunctionsTestEndless"), QStringLiteral("Чтение списка функций вернуло неверные данные"), 20000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        FunctionsList list;
        // Count starts at 7 so the checks below show that a failed read sets it to 0 and leaves no
        // names.
        list.Count = 7;
        QString error;
        EXPECT_FALSE(Read(c.path, list, error, c.timeout));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(list.Count, 0);
        EXPECT_TRUE(list.Names.empty());
    }
}

TEST(AddFunctionsView, WhatTheLibraryStartsEndsWithTheRead)
{
    druvik::test::HelperKeepsItsSignals keep;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pids = dir.filePath(QStringLiteral("pids"));
    // The library writes the pid of the process it starts into this file. The variable is unset
    // right after the read so no later read in this program sees it.
    qputenv("D2_TEST_PID_FILE", QFile::encodeName(pids));
    FunctionsList list;
    QString error;
    const bool read = Read(Library("D2AddFunctionsTestLoadFork"), list, error);
    qunsetenv("D2_TEST_PID_FILE");
    ASSERT_TRUE(read) << qPrintable(error);
    EXPECT_EQ(list.Count, 3);
    QFile file(pids);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const qint64 pid = file.readAll().trimmed().toLongLong();
    // A pid above 1 rules out an empty or unreadable file, which would parse as 0.
    ASSERT_GT(pid, 1);
    // The process the library started must be gone within NothingLeftOfTheHelpers' default wait
    // once the read is over.
    EXPECT_TRUE(druvik::test::NothingLeftOfTheHelpers({pid}));
}

} // namespace
} // namespace d2view
