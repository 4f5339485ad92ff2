/*
 * Tests the grouping dialog's layout and how its fields switch on and off, then drives the form's
 * group button from start to finish against a fake host. The fixture owns the fake host, a form
 * built on it, a dialog scope and the dialog instance that the button shows. Each Answer queues
 * one handler; the next time the dialog is shown, that handler is taken, sets fields on the dialog
 * and returns Accepted or Rejected. Fill writes size/count text into grid columns 1 and 2 from row
 * 0, and Rows reads it back, so each test compares the grid text before and after the click.
 */
#include "platform/SpinEdit.h"
#include "statistics/GroupDlg.h"
#include "statistics/StatForm.h"
#include "statistics/StatGrid.h"
#include "statistics/StatHost.h"
#include "StatTestSupport.h"
#include "support/TestSupport.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace druvik;

namespace {

using test::S;

using RowList = std::vector<std::pair<QString, QString>>;

class GroupCommandTest : public ::testing::Test {
protected:
    // Declared before form because form takes its address, and members are initialised in
    // declaration order.
    test::FakeStatHost host;
    TStatForm form{&host};
    test::DialogsScope scope;
    // A reference to the one instance the form shows, so values set by one answer are still there
    // on the next show and can be checked after the click.
    TGroupDlg& dlg = GroupDlgInstance();

    // Starts every test on the first way, grouping by number of intervals, whatever state the
    // instance was left in.
    void SetUp() override { dlg.RadioButton1->setChecked(true); }

    void Fill(std::initializer_list<std::pair<const char*, const char*>> rows)
    {
        // Rows are written from 0 upward and rows past the list are not touched, so the tests that
        // refill the grid call ClearData first.
        int r = 0;
        for (auto [size, count] : rows) {
            form.StringGrid->SetCell(1, r, S(size));
            form.StringGrid->SetCell(2, r, S(count));
            ++r;
        }
    }
    // Reads the grid as text, not as numbers, so tests can see the written form (such as "2,000")
    // and the blank rows left after a sample shrinks.
    RowList Rows(int n) const
    {
        RowList out;
        for (int r = 0; r < n; ++r)
            out.emplace_back(form.StringGrid->Cell(1, r), form.StringGrid->Cell(2, r));
        return out;
    }
    // Answers the dialog: set is run on the shown dialog, then OK.
    void Answer(std::function<void(TGroupDlg&)> set, int result = QDialog::Accepted)
    {
        // Captures set and result by value because the handler runs later, when a click shows the
        // dialog, long after Answer has returned.
        scope.dialogs.execs.push_back([set, result](QDialog* d) {
            set(*static_cast<TGroupDlg*>(d));
            return result;
        });
    }
};

} // namespace

TEST(GroupDlg, LaidOutAsDesigned)
{
    TGroupDlg d;
    EXPECT_EQ(d.windowTitle(), S("Группировка данных"));
    EXPECT_EQ(d.size(), QSize(304, 214));
    EXPECT_EQ(d.OKBtn->text(), S("OK"));
    EXPECT_TRUE(d.OKBtn->isDefault());
    EXPECT_EQ(d.OKBtn->geometry(), QRect(224, 7, 75, 26));
    EXPECT_EQ(d.CancelBtn->text(), S("Cancel"));
    EXPECT_EQ(d.CancelBtn->geometry(), QRect(224, 40, 75, 27));
    EXPECT_EQ(d.GroupBox->title(), S("Вид группировки"));
    EXPECT_EQ(d.GroupBox1->title(), S("Параметры группировки"));
    EXPECT_EQ(d.GroupBox1->geometry(), QRect(0, 105, 217, 105));
    EXPECT_EQ(d.RadioButton1->text(), S("По числу интервалов"));
    EXPECT_EQ(d.RadioButton2->text(), S("По длинне интервалов"));
    EXPECT_EQ(d.RadioButton3->text(), S("По числу частиц"));
    EXPECT_EQ(d.Label1->text(), S("Число интервалов"));
    EXPECT_EQ(d.Label2->text(), S("Длина интервала, мкм"));
    EXPECT_EQ(d.Label3->text(), S("Число частиц"));
    EXPECT_EQ(d.SpinEdit1->geometry(), QRect(152, 17, 57, 22));
    EXPECT_EQ(d.Edit1->geometry(), QRect(152, 44, 57, 21));
    EXPECT_EQ(d.SpinEdit2->geometry(), QRect(152, 69, 57, 22));

    // Defaults: the first way is checked, only its spin edit is enabled, and the length field
    // holds "0".
    EXPECT_TRUE(d.RadioButton1->isChecked());
    EXPECT_TRUE(d.SpinEdit1->isEnabled());
    EXPECT_FALSE(d.Edit1->isEnabled());
    EXPECT_FALSE(d.SpinEdit2->isEnabled());
    EXPECT_EQ(d.Edit1->text(), S("0"));
    EXPECT_EQ(d.SpinEdit1->MinValue(), 0);
    EXPECT_EQ(d.SpinEdit1->MaxValue(), 100);
    EXPECT_EQ(d.SpinEdit2->MinValue(), d.SpinEdit2->MaxValue()); // no limits
}

// Clicking a radio button enables only the field that belongs to it and disables the other two.
TEST(GroupDlg, EachWayEnablesItsOwnField)
{
    TGroupDlg d;
    d.RadioButton2->click();
    EXPECT_FALSE(d.SpinEdit1->isEnabled());
    EXPECT_TRUE(d.Edit1->isEnabled());
    EXPECT_FALSE(d.SpinEdit2->isEnabled());
    d.RadioButton3->click();
    EXPECT_FALSE(d.Edit1->isEnabled());
    EXPECT_TRUE(d.SpinEdit2->isEnabled());
    d.RadioButton1->click();
    EXPECT_TRUE(d.SpinEdit1->isEnabled());
    EXPECT_FALSE(d.SpinEdit2->isEnabled());
}

// The length is read with a comma as the decimal separator, so "2.5" with a point is refused, as
// are empty text, letters and a value as large as 1E40.
TEST(GroupDlg, ReadsTheLengthWithTheLocaleSeparator)
{
    TGroupDlg d;
    d.Edit1->setText(S("2,5"));
    EXPECT_EQ(d.ReadLength().value(), 2.5);
    d.Edit1->setText(S("1,23E03"));
    EXPECT_EQ(d.ReadLength().value(), 1230.0);
    for (const char* bad : {"abc", "2.5", "", "1E40"}) {
        d.Edit1->setText(S(bad));
        EXPECT_ANY_THROW(d.ReadLength()) << bad;
    }
}

TEST_F(GroupCommandTest, TheDialogIsPrefilledFromTheSuggestion)
{
    // Suggestion traced: 100 particles give Sqrt(100) = 10 intervals, a length of 50 / 10 = 5
    // shown as "5,00", and 100 / 10 = 10 particles per class; Rejected leaves the grid alone.
    Fill({{"20", "40"}, {"50", "25"}, {"7", "35"}}); // 100 particles, largest 50
    QString intervals, length, particles;
    Answer(
        [&](TGroupDlg& d) {
            intervals = d.SpinEdit1->Text();
            length = d.Edit1->text();
            particles = d.SpinEdit2->Text();
        },
        QDialog::Rejected);
    form.BtnGroup->click();
    EXPECT_EQ(intervals, S("10"));
    EXPECT_EQ(length, S("5,00"));
    EXPECT_EQ(particles, S("10"));
}

TEST_F(GroupCommandTest, TheSuggestionIsShownInTheFieldsForms)
{
    // One row per case; the length is the size divided by the suggested number of intervals, e.g.
    // 24,69 / 2 = 12,345, written with three significant digits as "12,30".
    struct Case {
        const char* size;
        const char* count;
        const char* intervals;
        const char* length;
    } cases[] = {
        {"3", "12000", "100", "0,03"},      // 110 intervals shown as 100
        {"12345", "1", "1", "1,23E04"},     // more than three integer digits
        {"24,69", "4", "2", "12,30"},       // three significant digits, two decimals
        {"2000", "1", "1", "2E03"},
    };
    for (const Case& c : cases) {
        // Clears the previous case's row, which Fill would otherwise leave behind only if it held
        // fewer rows.
        form.ClearData();
        Fill({{c.size, c.count}});
        QString intervals, length;
        Answer(
            [&](TGroupDlg& d) {
                intervals = d.SpinEdit1->Text();
                length = d.Edit1->text();
            },
            QDialog::Rejected);
        form.BtnGroup->click();
        EXPECT_EQ(intervals, S(c.intervals)) << c.size;
        EXPECT_EQ(length, S(c.length)) << c.size;
    }
}

TEST_F(GroupCommandTest, CancelLeavesTheGridTextAsItWas)
{
    // Rows that do not parse, a blank row and text below it all stay exactly as typed, and no
    // message is shown.
    Fill({{"1,50", "1"}, {"2", "x"}, {"", ""}, {"below", "the end"}});
    const RowList before = Rows(4);
    Answer([](TGroupDlg&) {}, QDialog::Rejected);
    form.BtnGroup->click();
    EXPECT_EQ(Rows(4), before);
    EXPECT_TRUE(scope.dialogs.messages.isEmpty());
}

// An analysis whose particles all touched the edge gives an empty sample; counts of 0
// give a total of 0: either is told in Russian, and the dialog is not shown.
TEST_F(GroupCommandTest, AnEmptySampleShowsTheErrorWithoutTheDialog)
{
    // The grid is still empty here; this answer is queued but never taken, which is why execs
    // still holds one entry after each of the two clicks.
    Answer([](TGroupDlg&) {});
    form.BtnGroup->click();
    EXPECT_EQ(scope.dialogs.errors, QStringList{S("Недопустимая операция в вычислениях с плавающей точкой")});
    EXPECT_EQ(scope.dialogs.execs.size(), 1u); // not shown

    scope.dialogs.errors.clear();
    // Counts of 0 give a total of 0 and a different error, and the rows are not rewritten.
    Fill({{"2", "0"}, {"5", "0"}});
    form.BtnGroup->click();
    EXPECT_EQ(scope.dialogs.errors, QStringList{S("Деление на ноль в вычислениях с плавающей точкой")});
    EXPECT_EQ(scope.dialogs.execs.size(), 1u);
    EXPECT_EQ(Rows(2), (RowList{{S("2"), S("0")}, {S("5"), S("0")}})); // unchanged
}

TEST_F(GroupCommandTest, GroupsInEachWay)
{
    // Three intervals over sizes 1..4: step 1, class tops 2, 3 and 4 with 2, 1 and 1 particles;
    // the blank fourth row shows the grid shrank to three rows.
    Fill({{"1", "1"}, {"2", "1"}, {"3", "1"}, {"4", "1"}});
    Answer([](TGroupDlg& d) { d.SpinEdit1->SetValue(3); });
    form.BtnGroup->click();
    EXPECT_EQ(Rows(4), (RowList{{S("2,000"), S("2")}, {S("3,000"), S("1")}, {S("4,000"), S("1")}, {S(""), S("")}}));

    form.ClearData();
    // A length of 5 over sizes 10 and 20 gives four classes up to 30, the last two empty.
    Fill({{"10", "1"}, {"20", "1"}});
    Answer([](TGroupDlg& d) {
        d.RadioButton2->click();
        d.Edit1->setText(S("5"));
    });
    form.BtnGroup->click();
    EXPECT_EQ(Rows(4),
              (RowList{{S("15,000"), S("1")}, {S("20,000"), S("1")}, {S("25,000"), S("0")}, {S("30,000"), S("0")}}));

    form.ClearData();
    // Sizes 13 down to 4, one particle each: sorted and cut into classes of three, the tops are 6,
    // 9 and 12, and the tenth size, 13, is in no class.
    for (int v = 13, r = 0; v >= 4; --v, ++r) {
        form.StringGrid->SetCell(1, r, QString::number(v));
        form.StringGrid->SetCell(2, r, S("1"));
    }
    Answer([](TGroupDlg& d) {
        d.RadioButton3->click();
        d.SpinEdit2->SetValue(3);
    });
    form.BtnGroup->click();
    EXPECT_EQ(Rows(4), (RowList{{S("6,000"), S("3")}, {S("9,000"), S("3")}, {S("12,000"), S("3")}, {S(""), S("")}}));
    EXPECT_TRUE(scope.dialogs.messages.isEmpty());
    // The chosen way stays for the next use.
    EXPECT_TRUE(dlg.RadioButton3->isChecked());
    EXPECT_TRUE(dlg.SpinEdit2->isEnabled());
}

// Classes of 0 or of -3 particles are refused, yet the grid is rewritten sorted by size in the
// standard written form, once for each try.
TEST_F(GroupCommandTest, AFailedGroupingByParticlesLeavesTheSampleSorted)
{
    Fill({{"3", "1"}, {"1", "5"}, {"2", "2"}});
    for (int k : {0, -3}) {
        Answer([k](TGroupDlg& d) {
            d.RadioButton3->click();
            d.SpinEdit2->SetValue(k);
        });
        form.BtnGroup->click();
        EXPECT_EQ(Rows(3), (RowList{{S("1,000"), S("5")}, {S("2,000"), S("2")}, {S("3,000"), S("1")}})) << k;
    }
    EXPECT_EQ(scope.dialogs.messages,
              (QStringList{S("Невозможно сгруппировать данные"), S("Невозможно сгруппировать данные")}));
}

TEST_F(GroupCommandTest, AClassTooFullForItsCountIsRefused)
{
    // Each count fits its field, but one class would hold 70000 particles, more than 65535, so
    // grouping is refused with a message and no floating-point error.
    form.PasteText(S("1\t40000\n2\t30000"));
    Answer([](TGroupDlg& d) { d.SpinEdit1->SetValue(1); });
    form.BtnGroup->click();
    EXPECT_EQ(scope.dialogs.messages, QStringList{S("Невозможно сгруппировать данные")});
    EXPECT_TRUE(scope.dialogs.errors.isEmpty());
    // The sample as it was, written in the standard form.
    EXPECT_EQ(Rows(3), (RowList{{S("1,000"), S("40000")}, {S("2,000"), S("30000")}, {S(""), S("")}}));
    // The suggestion counts every particle: Round(Sqrt(70000)) = 265 intervals, shown as 100.
    EXPECT_EQ(dlg.SpinEdit1->Value(), 1); // what the answer set
    Answer([](TGroupDlg& d) {
        EXPECT_EQ(d.SpinEdit1->Value(), 100);
        // On the next show the suggestion overwrites it: 265 intervals are shown as 100, and 70000
        // / 265 truncates to 264 particles.
        EXPECT_EQ(d.SpinEdit2->Value(), 70000 / 265);
    }, QDialog::Rejected);
    form.BtnGroup->click();
}

TEST_F(GroupCommandTest, AnUnreadableLengthFailsOnlyTheGroupingByLength)
{
    // Text typed in the length field matters only when the second way is the one chosen at OK.
    Fill({{"1", "1"}, {"2", "1"}, {"3", "1"}, {"4", "1"}});
    // Typed after choosing the second way, then the first way chosen.
    Answer([](TGroupDlg& d) {
        d.RadioButton2->click();
        d.Edit1->setText(S("abc"));
        d.RadioButton1->click();
        d.SpinEdit1->SetValue(2);
    });
    form.BtnGroup->click();
    EXPECT_TRUE(scope.dialogs.messages.isEmpty());
    // Two intervals over 1..4: step 1,5, class tops 2,5 and 4 with two particles each.
    EXPECT_EQ(Rows(2), (RowList{{S("2,500"), S("2")}, {S("4,000"), S("2")}}));

    form.ClearData();
    Fill({{"1,5", "1"}, {"4", "1"}});
    Answer([](TGroupDlg& d) {
        d.RadioButton2->click();
        d.Edit1->setText(S("abc"));
    });
    form.BtnGroup->click();
    EXPECT_EQ(scope.dialogs.messages, QStringList{S("Невозможно сгруппировать данные")});
    // The sample as it was, written in the standard form.
    EXPECT_EQ(Rows(2), (RowList{{S("1,500"), S("1")}, {S("4,000"), S("1")}}));
}

TEST_F(GroupCommandTest, ATypedNumberOfIntervalsIsTakenAsTyped)
{
    // The text typed into the spin edit is taken as confirmed even though 150 is above its maximum
    // of 100, so the sizes 1 and 200 are split into 150 classes.
    Fill({{"1", "1"}, {"200", "1"}});
    // Confirmed without leaving the field: the typed value, not its range.
    Answer([](TGroupDlg& d) { d.SpinEdit1->SetText(S("150")); });
    form.BtnGroup->click();
    EXPECT_TRUE(scope.dialogs.messages.isEmpty());
    TSizeSample s;
    form.GetData(s);
    EXPECT_EQ(s.Count, 150);

    // More classes than a sample holds: refused, the sample stays.
    Answer([](TGroupDlg& d) { d.SpinEdit1->SetText(S("20000")); });
    form.BtnGroup->click();
    EXPECT_EQ(scope.dialogs.messages, QStringList{S("Невозможно сгруппировать данные")});
    form.GetData(s);
    EXPECT_EQ(s.Count, 150);
}
