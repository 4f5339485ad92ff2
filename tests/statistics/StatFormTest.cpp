/*
 * Exercises the statistics window TStatForm through its grid, clipboard commands, summary buttons
 * and log, with a FakeStatHost standing in for the main window and a DialogsScope catching the
 * dialogs. The grid holds row numbers in column 0, sizes in column 1 and counts in column 2, and
 * the expected texts use a comma as the decimal separator. GetData turns the grid's leading run of
 * readable rows into a TSizeSample indexed from 1, and SetData writes a sample back as text.
 * Commands read the grid first, so a bad cell stops them with one error in scope.dialogs.errors.
 * The summary commands add lines, which are read back through Log().
 */
#include "core/FpErrors.h"
#include "statistics/ResultsLog.h"
#include "statistics/StatForm.h"
#include "statistics/StatGrid.h"
#include "statistics/StatHost.h"
#include "StatTestSupport.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QPointer>
#include <QStyle>
#include <QStyleOption>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace druvik;

// Lets gtest print a QString in a failed assertion as quoted UTF-8 text.
void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

using test::FakeStatHost;
using test::S;

// The host is declared before the form, so it is built first and destroyed last; the form reports
// to it throughout its life.
class StatFormTest : public ::testing::Test {
protected:
    FakeStatHost host;
    TStatForm form{&host};
    test::DialogsScope scope;

    // Takes the column first, then the zero-based row.
    QString Cell(int col, int row) const { return form.StringGrid->Cell(col, row); }
    // Fills one grid row with the size text in column 1 and the count text in column 2, leaving
    // column 0 alone.
    void Put(int row, const char* size, const char* count)
    {
        form.StringGrid->SetCell(1, row, QString::fromUtf8(size));
        form.StringGrid->SetCell(2, row, QString::fromUtf8(count));
    }
    // Reads the grid into a fresh sample, the same way the form's commands do.
    TSizeSample Read()
    {
        TSizeSample s;
        form.GetData(s);
        return s;
    }
    // Takes the first n rows as size and count pairs, so whole blocks of the grid can be compared.
    std::vector<std::pair<QString, QString>> Rows(int n) const
    {
        std::vector<std::pair<QString, QString>> out;
        for (int r = 0; r < n; ++r)
            out.emplace_back(Cell(1, r), Cell(2, r));
        return out;
    }
    QStringList Log() const { return form.Log()->Lines(); }
};

using RowList = std::vector<std::pair<QString, QString>>;
} // namespace

// Each button shows its picture, and when disabled a grey picture of its own, not the
// coloured one greyed by the style.
TEST_F(StatFormTest, EveryButtonHasItsPictureAndAGreyOneWhenDisabled)
{
    // The twelve buttons: the five summaries, delete and add, and the group, calculation and
    // export commands.
    for (QToolButton* b : {form.BtnDelSel, form.BtnAddSel, form.BtnMeanSel, form.BtnSumSel, form.BtnMinSel,
                           form.BtnMaxSel, form.BtnFSel, form.BtnGroup, form.BtnCalcStat, form.BtnToExcel,
                           form.BtnToWord, form.BtnSaveResults}) {
        SCOPED_TRACE(b->toolTip().toStdString());
        ASSERT_EQ(b->iconSize(), QSize(20, 20));
        const QImage normal = b->icon().pixmap(QSize(20, 20), QIcon::Normal).toImage();
        const QImage disabled = b->icon().pixmap(QSize(20, 20), QIcon::Disabled).toImage();
        ASSERT_EQ(normal.size(), QSize(20, 20));
        ASSERT_EQ(disabled.size(), QSize(20, 20));
        int coloured = 0, drawn = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x) {
                const QRgb n = normal.pixel(x, y), d = disabled.pixel(x, y);
                // A pixel counts as coloured when it is fully opaque and its red, green and blue
                // channels are not all equal.
                if (qAlpha(n) == 255 && (qRed(n) != qGreen(n) || qGreen(n) != qBlue(n)))
                    ++coloured;
                // Every fully opaque pixel of the disabled picture must be grey, with all three
                // channels equal.
                if (qAlpha(d) == 255) {
                    ++drawn;
                    EXPECT_TRUE(qRed(d) == qGreen(d) && qGreen(d) == qBlue(d)) << x << "," << y;
                }
            }
        // Requiring more than 10 such pixels rules out an empty or nearly blank picture.
        EXPECT_GT(coloured, 10);
        EXPECT_GT(drawn, 10);
        QStyleOption option;
        option.palette = QApplication::palette();
        const QImage styleGreyed =
            QApplication::style()
                ->generatedIconPixmap(QIcon::Disabled, b->icon().pixmap(QSize(20, 20)), &option)
                .toImage()
                .convertToFormat(disabled.format());
        // Without a disabled picture of its own, the icon's disabled look would come from this
        // style call, so the two images must differ.
        EXPECT_NE(disabled, styleGreyed);
    }
}

TEST_F(StatFormTest, RowNumbersAreWrittenOnceAndKept)
{
    // Row headers count from 1, so row 0 reads 1 and the last of the 10000 rows reads 10000.
    EXPECT_EQ(Cell(0, 0), S("1"));
    EXPECT_EQ(Cell(0, 9999), S("10000"));
    form.SetData(test::MakeSample({{1, 1}, {2, 2}}));
    // Loading data and then clearing it must not renumber or blank column 0.
    form.ClearData();
    EXPECT_EQ(Cell(0, 0), S("1"));
    EXPECT_EQ(Cell(0, 1), S("2"));
    EXPECT_EQ(form.StringGrid->model()->headerData(9999, Qt::Vertical).toString(), S("10000"));
    EXPECT_EQ(form.StringGrid->model()->rowCount(), 10000);
}

// Sizes are rounded to six significant digits and shown with three decimals, so 12345.6789 becomes
// 12345,700. When the integer part needs more than six digits the exponent form is used, as for
// 1234567 and for 999999.9, which rounds to 1000000.
TEST_F(StatFormTest, SetDataWritesSizesInFormatF)
{
    struct Case {
        long double value;
        const char* text;
    } cases[] = {
        {1.5L, "1,500"},        {12345.6789L, "12345,700"}, {2.0005L, "2,000"}, // stored a little below 2,0005
        {0.0625L, "0,063"},     {1234567, "1,23457E006"},   {2000000, "2E006"},
        {0, "0,000"},           {-3.25L, "-3,250"},         {999999.9L, "1E006"},
    };
    // The counts are i * 7000; the largest, 9 * 7000 = 63000, still fits in uint16_t.
    TSizeSample s;
    for (const Case& c : cases) {
        ++s.Count;
        s.Values[s.Count] = c.value;
        s.Counts[s.Count] = static_cast<uint16_t>(s.Count * 7000);
    }
    form.SetData(s);
    for (int i = 0; i < s.Count; ++i) {
        EXPECT_EQ(Cell(1, i), S(cases[i].text)) << i;
        EXPECT_EQ(Cell(2, i), QString::number((i + 1) * 7000));
    }
    // The row after the last entry stays empty.
    EXPECT_EQ(Cell(1, s.Count), QString());
}

TEST_F(StatFormTest, SetDataClearsTheRowsBelowAndShowsAtMost10000Entries)
{
    Put(5, "junk", "x");
    // Loading a one-entry sample also blanks the leftover text in row 5.
    form.SetData(test::MakeSample({{1, 1}}));
    EXPECT_EQ(Cell(1, 5), QString());
    EXPECT_EQ(Cell(2, 5), QString());

    TSizeSample full;
    full.Count = 12000; // no valid record
    for (int i = 1; i <= 10000; ++i) {
        full.Values[i] = i;
        full.Counts[i] = 1;
    }
    form.SetData(full);
    // Although Count says 12000, only the 10000 grid rows get written, so reading back gives 10000
    // entries.
    EXPECT_EQ(Cell(1, 9999), S("10000,000"));
    EXPECT_EQ(Read().Count, 10000);
}

TEST_F(StatFormTest, GetDataReadsTheRunOfNumbers)
{
    Put(0, "1,5", "3");
    Put(1, "abc", "2");
    Put(2, "7", "1");
    TSizeSample s;
    // Markers placed in fields outside the rows that are read; the checks below expect them
    // unchanged.
    s.Reserved[0] = 0xAB;
    s.Values[2] = 99;
    form.GetData(s);
    // The size abc in row 1 is not a number, so reading stops there with Count 1, even though row
    // 2 holds 7.
    EXPECT_EQ(s.Count, 1);
    EXPECT_EQ(s.Values[1].value(), Real48(1.5).value());
    EXPECT_EQ(s.Counts[1], 3);
    // Only the count and the entries read are written.
    EXPECT_EQ(s.Reserved[0], 0xAB);
    EXPECT_EQ(s.Values[2].value(), 99.0);

    // A size written with a point ends the sample in the comma locale.
    Put(1, "2.5", "1");
    EXPECT_EQ(Read().Count, 1);
    // Spaces around a size and an exponent are both accepted, so with row 1 now readable all three
    // rows are read, and 2,5E1 gives 25.
    Put(1, " 2,5E1 ", "1");
    EXPECT_EQ(Read().Count, 3);
    EXPECT_EQ(Read().Values[2].value(), 25.0);
    // Sizes are stored as Real48.
    Put(0, "0,1", "1");
    EXPECT_EQ(Read().Values[1].value(), Real48(0.1L).value());
}

TEST_F(StatFormTest, GetDataReadsCounts)
{
    struct Case {
        const char* text;
        int count;
    } cases[] = {{"2,5", 1}, {"", 1}, {"abc", 1}, {"0", 0}, {"65535", 65535}, {" 12 ", 12}, {"+4", 4}};
    int row = 0;
    for (const Case& c : cases)
        Put(row++, "1", c.text);
    const TSizeSample s = Read();
    ASSERT_EQ(s.Count, row);
    for (int i = 0; i < row; ++i)
        EXPECT_EQ(s.Counts[i + 1], cases[i].count) << cases[i].text;
}

TEST_F(StatFormTest, ACountOutOfRangeIsRefusedNotWrapped)
{
    // 70000 is above 65535 and -1 is below zero; all three counts must raise GridDataError rather
    // than be cut to 16 bits.
    for (const char* text : {"70000", "-1", "99999999999"}) {
        form.ClearData();
        Put(0, "1", "1");
        Put(1, "2", text);
        TSizeSample s;
        EXPECT_THROW(form.GetData(s), GridDataError) << text;
    }
    // A command on such a grid stops with the message and changes nothing.
    form.BtnDelSel->click();
    ASSERT_EQ(scope.dialogs.errors.size(), 1);
    // The message numbers grid rows from 1, so the bad count in zero-based row 1 is reported as
    // row 2.
    EXPECT_TRUE(scope.dialogs.errors[0].contains(S("строке 2"))) << scope.dialogs.errors[0].toStdString();
    // The last pass of the loop left 99999999999 in row 1, and the delete command removed no row.
    EXPECT_EQ(Rows(2), (RowList{{S("1"), S("1")}, {S("2"), S("99999999999")}}));
}

TEST_F(StatFormTest, ASizeOutOfTheReal48RangeRaisesOverflow)
{
    // 1E39 is outside the Real48 range, so reading raises OverflowError; the sum button then shows
    // one error and logs nothing.
    Put(0, "1E39", "1");
    TSizeSample s;
    EXPECT_THROW(form.GetData(s), OverflowError);
    form.BtnSumSel->click();
    EXPECT_EQ(scope.dialogs.errors.size(), 1);
    EXPECT_TRUE(Log().isEmpty());
}

TEST_F(StatFormTest, CopyGivesTheCellsAsTheyStand)
{
    Put(0, "1,500", "2");
    Put(1, "", "3");
    Put(3, "9", "9"); // after the empty row 2: not copied
    form.Copy();
    // Lines are tab-separated and each ends with a newline; row 1 is copied even with an empty
    // size, because its count is filled.
    EXPECT_EQ(QApplication::clipboard()->text(), S("1,500\t2\n\t3\n"));

    form.ClearData();
    form.Copy();
    // A cleared grid copies as an empty string.
    EXPECT_EQ(QApplication::clipboard()->text(), QString());
}

TEST_F(StatFormTest, PasteFillsCellsFromRowZero)
{
    Put(1, "", "7");
    Put(2, "x", "y");
    // The second line has one field, so row 1 gets a new size and keeps its count 7. The empty
    // text after the last line break blanks the size of row 2 but keeps its count y.
    QApplication::clipboard()->setText(S("1,5\t3\r\n2,5\r\n"));
    form.Paste();
    EXPECT_EQ(Rows(3), (RowList{{S("1,5"), S("3")}, {S("2,5"), S("7")}, {S(""), S("y")}}));
    // Reading stops at row 2, whose size is now empty.
    EXPECT_EQ(Read().Count, 2);
}

TEST_F(StatFormTest, PasteTextForms)
{
    form.PasteText(S("1\n2\n3"));
    EXPECT_EQ(Rows(3), (RowList{{S("1"), S("")}, {S("2"), S("")}, {S("3"), S("")}}));

    form.ClearData();
    form.PasteText(S("a\tb\tc"));
    // With three fields, the third ends up in column 1 and the second in column 2; the first is
    // not kept.
    EXPECT_EQ(Rows(1), (RowList{{S("c"), S("b")}}));

    // Lines past the last row change nothing.
    form.ClearData();
    QString many;
    // 10005 lines meet only 10000 rows, so the last five lines find no row.
    for (int i = 1; i <= 10005; ++i)
        many += QString::number(i) + QLatin1Char('\n');
    form.PasteText(many);
    EXPECT_EQ(Cell(1, 9999), S("10000"));
    EXPECT_EQ(Read().Count, 10000);
}

TEST_F(StatFormTest, PasteWithoutTextOnTheClipboardLeavesTheGrid)
{
    Put(0, "4", "2");
    // The clipboard holds only an image, so Paste finds no text to use.
    auto* mime = new QMimeData;
    mime->setImageData(QImage(4, 4, QImage::Format_RGB32));
    QApplication::clipboard()->setMimeData(mime);
    form.Paste();
    EXPECT_EQ(Rows(1), (RowList{{S("4"), S("2")}}));
}

TEST_F(StatFormTest, CopyAndPasteRoundTrip)
{
    // The sizes are ones the display format alters, and the counts include the 16-bit edges 0 and
    // 65535.
    const TSizeSample original = test::MakeSample({{1.5L, 2}, {12345.6789L, 1}, {0.0625L, 65535}, {1234567, 0}});
    form.SetData(original);
    form.Copy();
    FakeStatHost otherHost;
    TStatForm other(&otherHost);
    other.StringGrid->SetCell(1, 0, S("old")); // overwritten
    other.Paste();
    TSizeSample back;
    other.GetData(back);
    TSizeSample shown;
    // Values are compared with what the first grid shows, because pasting reparses the formatted
    // text; 12345.6789 comes back as 12345.7.
    form.GetData(shown);
    ASSERT_EQ(back.Count, 4);
    for (int i = 1; i <= 4; ++i) {
        EXPECT_EQ(back.Values[i].value(), shown.Values[i].value());
        EXPECT_EQ(back.Counts[i], original.Counts[i]);
    }
    EXPECT_EQ(other.StringGrid->Cell(1, 3), S("1,23457E006"));
}

TEST_F(StatFormTest, CutCopiesThenEmptiesTheGrid)
{
    Put(0, "1", "1");
    Put(1, "2", "1");
    // Row 4 lies past the empty rows 2 and 3, so it is not copied, yet Cut blanks it as well.
    Put(4, "junk", "");
    form.Cut();
    EXPECT_EQ(QApplication::clipboard()->text(), S("1\t1\n2\t1\n"));
    EXPECT_EQ(Rows(5), RowList(5, {QString(), QString()}));
}

TEST_F(StatFormTest, TheClipboardLimitCutsOnlyBetweenLines)
{
    // 10000 rows of 26 characters each: 260000 characters in all.
    const QString size = S("1,0000000000000000000");
    for (int r = 0; r < 10000; ++r)
        form.StringGrid->Model()->SetCellQuiet(1, r, size), form.StringGrid->Model()->SetCellQuiet(2, r, S("1234"));
    // A line is the size, a tab, the four-digit count and a newline: six characters more than the
    // size.
    const int lineLength = static_cast<int>(size.size()) + 6;
    const QString text = form.SampleText();
    EXPECT_LE(text.size(), TStatForm::ClipboardLimit);
    // The text holds only whole lines: the limit divided by the line length, rounded down, times
    // that length.
    EXPECT_EQ(text.size(), (TStatForm::ClipboardLimit / lineLength) * lineLength);
    EXPECT_TRUE(text.endsWith(QLatin1Char('\n')));

    // Cut takes only what went to the clipboard from the grid.
    form.Cut();
    const int copied = TStatForm::ClipboardLimit / lineLength;
    // Cut blanks the copied rows in place; the first row not copied keeps its size, and later rows
    // do not move up.
    EXPECT_EQ(Cell(1, copied - 1), QString());
    EXPECT_EQ(Cell(1, copied), size);
    EXPECT_EQ(Cell(2, 9999), S("1234"));

    // Pasting a longer text takes its whole lines within the limit.
    form.ClearData();
    QString big;
    for (int i = 0; i < 20000; ++i)
        big += S("123456,789000000000000\t12\n"); // 26 characters
    form.PasteText(big);
    // Pasting fills (ClipboardLimit - 1) / 26 rows and leaves the next one empty. The assertion
    // below keeps this under 10000, so it is the limit that stops the paste, not the grid.
    const int whole = (TStatForm::ClipboardLimit - 1) / 26;
    ASSERT_LT(whole, 10000);
    EXPECT_EQ(Cell(1, whole - 1), S("123456,789000000000000"));
    EXPECT_EQ(Cell(2, whole - 1), S("12"));
    EXPECT_EQ(Cell(1, whole), QString());
    EXPECT_EQ(Cell(2, whole), QString());
    EXPECT_EQ(Read().Count, whole);
}

TEST_F(StatFormTest, DeleteRemovesTheEntryAtTheCurrentRow)
{
    form.SetData(test::MakeSample({{1, 1}, {2, 2}, {3, 3}}));
    // Row 1 holds 2,000; deleting it moves 3,000 up and empties row 2.
    form.StringGrid->SetRow(1);
    form.DelSelClick();
    EXPECT_EQ(Rows(3), (RowList{{S("1,000"), S("1")}, {S("3,000"), S("3")}, {S(""), S("")}}));

    // Below the data the last entry goes.
    form.StringGrid->SetRow(40);
    // Row 40 lies below the data, so the entry removed is the last one, 3,000.
    form.DelSelClick();
    EXPECT_EQ(Rows(2), (RowList{{S("1,000"), S("1")}, {S(""), S("")}}));

    form.StringGrid->SetRow(0);
    form.DelSelClick();
    EXPECT_EQ(Read().Count, 0);
    // Deleting from an empty sample changes nothing.
    Put(3, "kept", "kept");
    // Row 0 is empty, so the sample has no entries and row 3 beyond it is left alone.
    form.DelSelClick();
    EXPECT_EQ(Read().Count, 0);
    EXPECT_EQ(Cell(1, 3), S("kept"));
}

TEST_F(StatFormTest, AddInsertsAnEmptyEntry)
{
    // On an empty grid the new entry takes row 0, with size 0,000 and count 0.
    form.AddSelClick();
    EXPECT_EQ(Rows(2), (RowList{{S("0,000"), S("0")}, {S(""), S("")}}));

    form.SetData(test::MakeSample({{1, 1}, {2, 2}}));
    form.StringGrid->SetRow(1);
    // At row 1 the new entry goes in before 2,000, which moves down to row 2.
    form.AddSelClick();
    EXPECT_EQ(Rows(3), (RowList{{S("1,000"), S("1")}, {S("0,000"), S("0")}, {S("2,000"), S("2")}}));

    // Far below the data the entry is appended after the last one.
    form.StringGrid->SetRow(500);
    form.AddSelClick();
    EXPECT_EQ(Read().Count, 4);
    // After the entries in rows 0 to 2, the new one lands in row 3, and row 500 stays empty.
    EXPECT_EQ(Cell(1, 3), S("0,000"));
    EXPECT_EQ(Cell(1, 500), QString());
}

TEST_F(StatFormTest, AddToAFullSampleChangesNothing)
{
    TSizeSample full;
    full.Count = 10000;
    for (int i = 1; i <= 10000; ++i) {
        full.Values[i] = i;
        full.Counts[i] = 1;
    }
    form.SetData(full);
    form.StringGrid->SetRow(0);
    // With all 10000 rows in use there is no room, so adding at row 0 neither inserts an entry nor
    // drops one.
    form.AddSelClick();
    const TSizeSample s = Read();
    EXPECT_EQ(s.Count, 10000);
    EXPECT_EQ(Cell(1, 0), S("1,000"));
    EXPECT_EQ(Cell(1, 9999), S("10000,000"));
}

TEST_F(StatFormTest, SummariesAppendTheirLines)
{
    // On an empty grid the sum logs zero for both the values and the counts.
    form.BtnSumSel->click();
    form.SetData(test::MakeSample({{2, 1}, {4, 3}}));
    form.BtnMeanSel->click();
    form.BtnSumSel->click();
    form.BtnMinSel->click();
    form.BtnMaxSel->click();
    // The mean weights sizes by their counts, (2 * 1 + 4 * 3) / 4 = 3.5, while the sum of values
    // is the plain 2 + 4 = 6.
    EXPECT_EQ(Log(), (QStringList{S("Сумма значений: 0,000"), S("Сумма количеств: 0"),
                                  S("Среднее значение: 3,500"), S("Сумма значений: 6,000"),
                                  S("Сумма количеств: 4"), S("Минимальное значение: 2,000"),
                                  S("Максимальное значение: 4,000")}));
    EXPECT_TRUE(scope.dialogs.errors.isEmpty());
}

TEST_F(StatFormTest, TheSumOfCountsIsTheTrueTotal)
{
    form.PasteText(S("1\t40000\n2\t30000"));
    form.BtnSumSel->click();
    form.BtnMeanSel->click();
    // The total 70000 is past 65535 yet is not wrapped; the mean is (1 * 40000 + 2 * 30000) /
    // 70000 = 1.4286, shown as 1,429.
    EXPECT_EQ(Log(), (QStringList{S("Сумма значений: 3,000"), S("Сумма количеств: 70000"),
                                  S("Среднее значение: 1,429")}));
    EXPECT_TRUE(scope.dialogs.errors.isEmpty());
}

TEST_F(StatFormTest, MeanWithoutParticlesShowsTheErrorAndNoLine)
{
    form.SetData(test::MakeSample({{2, 0}, {4, 0}}));
    form.BtnMeanSel->click();
    // With every count 0 there are no particles to average, so the InvalidOpError text is shown
    // instead of a line.
    EXPECT_EQ(scope.dialogs.errors, QStringList{S(InvalidOpError().what())});
    EXPECT_TRUE(Log().isEmpty());
}

TEST_F(StatFormTest, RemovalOfTheExtremes)
{
    form.SetData(test::MakeSample({{5, 1}, {1, 1}, {9, 1}, {1, 1}, {9, 1}}));
    form.BtnFSel->click();
    // Only one minimum and one maximum are removed, even when they repeat: one 1 and one 9 go,
    // leaving 5, 1 and 9, whose mean is 5.
    EXPECT_EQ(Log(), (QStringList{S("Минимальное значение: 1,000 удалено"),
                                  S("Максимальное значение: 9,000 удалено"),
                                  S("Среднее значение оставшихся: 5,000")}));
    // The grid keeps the whole sample.
    EXPECT_EQ(Read().Count, 5);

    form.Log()->clear();
    form.SetData(test::MakeSample({{5, 1}, {1, 1}, {7, 3}, {9, 1}}));
    form.BtnFSel->click();
    // Removing 1 and 9 leaves 5 once and 7 three times: (5 + 21) / 4 = 6.5.
    EXPECT_EQ(Log().value(2), S("Среднее значение оставшихся: 6,500"));
}

TEST_F(StatFormTest, RemovalOfTheExtremesFromTooFewEntries)
{
    // Two entries: the two lines, then the mean of nothing fails.
    form.SetData(test::MakeSample({{3, 1}, {8, 1}}));
    form.BtnFSel->click();
    EXPECT_EQ(Log(), (QStringList{S("Минимальное значение: 3,000 удалено"),
                                  S("Максимальное значение: 8,000 удалено")}));
    // The single error comes from taking the mean of what is left, which is nothing.
    EXPECT_EQ(scope.dialogs.errors.size(), 1);

    // One entry or none: nothing to remove, nothing happens.
    form.Log()->clear();
    scope.dialogs.errors.clear();
    // Neither a one-entry sample nor an empty one logs a line or shows an error.
    for (const TSizeSample& s : {test::MakeSample({{3, 1}}), TSizeSample{}}) {
        form.SetData(s);
        form.BtnFSel->click();
    }
    EXPECT_TRUE(Log().isEmpty());
    EXPECT_TRUE(scope.dialogs.errors.isEmpty());
}

TEST_F(StatFormTest, ACellBeingEditedCountsWhenACommandRuns)
{
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.SetData(test::MakeSample({{2, 1}}));
    const QModelIndex cell = form.StringGrid->model()->index(0, 1);
    form.StringGrid->setCurrentIndex(cell);
    // The open editor holds 10 that is not yet committed; the command commits it first, so the sum
    // sees 10 and editing ends.
    form.StringGrid->edit(cell);
    auto* editor = qobject_cast<QLineEdit*>(form.StringGrid->Editor());
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(form.StringGrid->Editing());
    editor->setText(S("10"));
    form.BtnSumSel->click();
    EXPECT_EQ(Log().value(0), S("Сумма значений: 10,000"));
    EXPECT_FALSE(form.StringGrid->Editing());

    // The clipboard commands too.
    form.StringGrid->edit(form.StringGrid->model()->index(0, 2));
    editor = qobject_cast<QLineEdit*>(form.StringGrid->Editor());
    ASSERT_NE(editor, nullptr);
    editor->setText(S("6"));
    // Copy also commits the count 6 that is being edited.
    form.Copy();
    EXPECT_EQ(QApplication::clipboard()->text(), S("10\t6\n"));
}

TEST_F(StatFormTest, TheGridIsEditedInPlace)
{
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.StringGrid->setCurrentIndex(form.StringGrid->model()->index(0, 1));
    // Typing on a cell opens its editor with the key typed.
    QTest::keyClick(form.StringGrid, Qt::Key_3);
    QWidget* editor = form.StringGrid->Editor();
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, S(",5"));
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents(); // the delegate commits on the next turn of the loop
    EXPECT_EQ(Cell(1, 0), S("3,5"));
    EXPECT_FALSE(form.StringGrid->Editing());
    // Column 0 holds the row numbers and cannot be edited.
    EXPECT_FALSE(form.StringGrid->model()->flags(form.StringGrid->model()->index(0, 0)) & Qt::ItemIsEditable);
}

TEST_F(StatFormTest, TheLogTakesPlainTextAndPictures)
{
    // Text that looks like HTML is added as plain text, and each call adds one line.
    form.AppendLine(S("<b>bold?</b>"));
    form.AppendLine(S("second"));
    EXPECT_EQ(form.Memo->toPlainText(), S("<b>bold?</b>\nsecond"));

    auto* mime = new QMimeData;
    QImage chart(60, 35, QImage::Format_RGB32);
    chart.fill(Qt::red);
    mime->setImageData(chart);
    QApplication::clipboard()->setMimeData(mime);
    form.Memo->moveCursor(QTextCursor::End);
    form.Memo->paste();
    // An image pasted from the clipboard becomes an image in the log document.
    EXPECT_TRUE(form.Memo->document()->toHtml().contains(S("<img")));
}

TEST(StatFormWindow, ReportsActivationAndClosingToTheMainWindow)
{
    FakeStatHost host;
    QMdiArea area;
    auto* form = new TStatForm(&host);
    QMdiSubWindow* frame = area.addSubWindow(form);
    QPointer<QMdiSubWindow> watch = frame;
    area.show();
    frame->show();
    // Activating and deactivating the form switch the host's sttActive flag on and off.
    form->FormActivate();
    EXPECT_TRUE(host.sttActive);
    form->FormDeactivate();
    EXPECT_FALSE(host.sttActive);
    form->FormActivate();

    // Closing the subwindow tells the host that the form is inactive and that it is closing, and
    // passes the form itself.
    frame->close();
    EXPECT_FALSE(host.sttActive);
    EXPECT_EQ(host.closing, QList<TStatForm*>{form});
    // Reports after closing are not passed on.
    host.calls.clear();
    // Running the deferred deletion destroys the subwindow, and nothing it does on the way reaches
    // the host.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watch.isNull());
    EXPECT_TRUE(host.calls.isEmpty());
}
