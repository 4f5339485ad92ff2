// The plug-in function viewer's window: its lines from the library's count and names.
#include "viewer/FunctionsLibrary.h"
#include "viewer/ViewerForm.h"

#include <QCoreApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>

namespace d2view {
namespace {

// A fake library: the count and the records the tests set.
int32_t FakeCount = 0;
// Holds 150 records so that the last case can report more functions than the form lists; the first
// test zeroes the whole array before filling it.
TAddFunctionName FakeNames[150];
int32_t GetFakeCount() { return FakeCount; }
const TAddFunctionName* GetFakeNames() { return FakeNames; }
// Stands for a library whose names call gives null; with it the form is expected to show only the
// count line and the heading.
const TAddFunctionName* GetNoNames() { return nullptr; }

// Writes one record as a length byte followed by exactly that many bytes of text, with no
// terminator, so the form must go by Length and not by a trailing zero.
void SetName(int k, const char* bytes, int length)
{
    FakeNames[k].Length = uint8_t(length);
    std::memcpy(FakeNames[k].Text, bytes, size_t(length));
}

// Collects the list box's lines from top to bottom so that a whole window can be compared with one
// EXPECT_EQ.
QStringList Lines(const TForm1& form)
{
    QStringList lines;
    for (int i = 0; i < form.ListBox->count(); ++i)
        lines << form.ListBox->item(i)->text();
    return lines;
}

TEST(AddFunctionsView, ShowsTheCountAndTheNamesInRecordOrder)
{
    const QString count = QStringLiteral("Number of functions: ");
    const QString heading = QStringLiteral("  List functions:");
    std::memset(FakeNames, 0, sizeof FakeNames);
    SetName(0, "\xd1\xf0\xe5\xe4\xed\xff\xff", 7); // Windows-1251
    SetName(1, "", 0);
    char letters[255];
    std::memset(letters, 'w', sizeof letters);
    // 255 is the largest value the uint8_t Length holds, so this record checks that the longest
    // name comes out whole.
    SetName(2, letters, 255);
    for (int k = 3; k < 150; ++k)
        SetName(k, "n", 1);

    // Counts of 0 and -5 show no name lines at all; the count is still printed exactly as
    // reported.
    struct Case {
        int32_t n;
        TGetNamesAddFunctions names;
        QStringList want;
    } cases[] = {
        {0, GetFakeNames, {count + "0", heading}},
        {-5, GetFakeNames, {count + "-5", heading}},
        {3, GetFakeNames, {count + "3", heading, QStringLiteral("Средняя"), QString(), QString(255, QLatin1Char('w'))}},
        {2, GetNoNames, {count + "2", heading}},
    };
    // A fresh form is made for each case and checked straight after construction, so FakeCount
    // must be set before the form is built.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        FakeCount = c.n;
        TForm1 form({GetFakeCount, c.names});
        EXPECT_EQ(Lines(form), c.want);
    }
    // More functions than a program uses: the count as reported, the first hundred names.
    FakeCount = 150;
    TForm1 form({GetFakeCount, GetFakeNames});
    // With 150 reported, the list holds the two header lines plus D2_ADDFUNCTIONS_MAX names, while
    // the first line still shows 150.
    EXPECT_EQ(form.ListBox->count(), 2 + D2_ADDFUNCTIONS_MAX);
    EXPECT_EQ(form.ListBox->item(0)->text(), count + "150");
}

TEST(AddFunctionsView, WindowLayoutAndClose)
{
    FakeCount = 0;
    TForm1 form({GetFakeCount, GetFakeNames});
    form.show();
    // The sizes and positions are checked only after the window is exposed, once the layout has
    // been applied.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("D2AddFunctions Viewer"));
    EXPECT_EQ(form.size(), QSize(329, 159));
    EXPECT_EQ(form.ListBox->geometry(), QRect(8, 8, 313, 113));
    EXPECT_EQ(form.ListBox->visualItemRect(form.ListBox->item(0)).height(), 13);
    EXPECT_EQ(form.BitBtn1->geometry(), QRect(120, 128, 75, 25));
    EXPECT_EQ(form.BitBtn1->text(), QStringLiteral("&Закрыть")); // the interface is Russian
    form.BitBtn1->click();
    EXPECT_FALSE(form.isVisible());
}

TEST(AddFunctionsView, OpensOnlyAUsableLibraryByAbsolutePath)
{
    const QString dir = QCoreApplication::applicationDirPath();
    EXPECT_EQ(TFunctionsLibrary::DefaultPath(), dir + QStringLiteral("/libD2AddFunctions.so"));
    QString error;
    // What is wrong, in Russian like the rest; the loader's own words where it gave them.
    const QString noNames = dir + QStringLiteral("/libD2AddFunctionsTestNoNames.so");
    const struct Case {
        QString path;
        QString error;
    } cases[] = {
        {QStringLiteral("libD2AddFunctions.so"), QStringLiteral("Путь к библиотеке не абсолютный: libD2AddFunctions.so")},
        {dir + QStringLiteral("/libNoSuchLibrary.so"),
         dir + QStringLiteral("/libNoSuchLibrary.so: cannot open shared object file: No such file or directory")},
        {noNames, noNames + QStringLiteral(": в библиотеке нет функции Get_Names_D2AddFunctions")},
    };
    for (const Case& c : cases) {
        TFunctionsLibrary library;
        // Cleared on each pass so that a message left over from the previous case cannot make the
        // comparison pass.
        error.clear();
        EXPECT_FALSE(library.Open(c.path, error)) << qPrintable(c.path);
        EXPECT_EQ(error, c.error);
        // After a failed Open the source's GetN stays null.
        EXPECT_EQ(library.Source().GetN, nullptr);
    }
    TFunctionsLibrary library;
    // ASSERT, so a form is never built from a library that failed to open; the loader's message is
    // printed if it fails.
    ASSERT_TRUE(library.Open(TFunctionsLibrary::DefaultPath(), error)) << qPrintable(error);
    TForm1 form(library.Source());
    EXPECT_EQ(Lines(form), (QStringList{QStringLiteral("Number of functions: 3"), QStringLiteral("  List functions:"),
                                        QStringLiteral("Средняя яркость"), QStringLiteral("Число черных пикселей"),
                                        QStringLiteral("Негатив (изменяет рисунок)")}));
}

} // namespace
} // namespace d2view
