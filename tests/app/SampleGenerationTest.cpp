// The sample-generation dialog and the main window's command that forms a sample
// from a law into a new statistics window.
#include "app/MainForm.h"
#include "app/Program.h"
#include "core/NumberText.h"
#include "platform/SpinEdit.h"
#include "statistics/FormStatDlg.h"
#include "statistics/StatForm.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRadioButton>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace druvik {
namespace {

// Each test builds a whole program and shows its main window; the sample dialog is the global
// FormStatDlg, which must exist once the program is built.
class SampleGenerationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        program = std::make_unique<Program>(QStringList{});
        form = program->MainForm();
        form->show();
        dlg = FormStatDlg;
        ASSERT_NE(dlg, nullptr);
    }
    void TearDown() override
    {
        // The program goes first; the separator is global and is set back to ',' for the following
        // tests.
        program.reset();
        SetDecimalSeparator(',');
    }

    // Answers the next showing of the dialog after setting its controls.
    void Answer(int result, std::function<void(TFormStatDlg*)> set = {})
    {
        // The handler is queued before the command runs, since the dialog is executed inside
        // FormStat; it applies set to the dialog and returns result as if the user had closed it.
        // Each execution takes one handler.
        scope.dialogs.execs.push_back([result, set](QDialog* d) {
            auto* f = qobject_cast<TFormStatDlg*>(d);
            EXPECT_NE(f, nullptr);
            if (f && set)
                set(f);
            return result;
        });
    }
    void Run(int result, std::function<void(TFormStatDlg*)> set = {})
    {
        Answer(result, std::move(set));
        form->FormStat();
    }

    // Every accepted, valid run adds one subwindow here.
    QList<QMdiSubWindow*> Windows() const { return form->MdiArea->subWindowList(); }
    TSizeSample DataOf(TStatForm* stat) const
    {
        TSizeSample s;
        stat->GetData(s);
        return s;
    }

    // Declared before program, so it exists while the program is built and is destroyed after it.
    test::DialogsScope scope;
    std::unique_ptr<Program> program;
    TForm1* form = nullptr;
    TFormStatDlg* dlg = nullptr;
};

TEST_F(SampleGenerationTest, DialogStartsWithRosinRammlerAndItsDefaults)
{
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Формирование выборки"));
    EXPECT_EQ(dlg->size(), QSize(320, 299));
    EXPECT_TRUE(dlg->BtnRosin->isChecked());
    EXPECT_FALSE(dlg->BtnGoden->isChecked());
    EXPECT_FALSE(dlg->BtnLogNorm->isChecked());
    EXPECT_EQ(dlg->Label2->text(), QStringLiteral("a\t="));
    EXPECT_EQ(dlg->Label3->text(), QStringLiteral("b\t="));
    // Particle count starts at 1000 within the range 1 to 1000.
    EXPECT_EQ(dlg->SpinEdit->Value(), 1000);
    EXPECT_EQ(dlg->SpinEdit->MinValue(), 1);
    EXPECT_EQ(dlg->SpinEdit->MaxValue(), 1000);
    // The default texts use ',' as decimal separator, the default separator.
    EXPECT_EQ(dlg->Edit1->text(), QStringLiteral("3,260"));
    EXPECT_EQ(dlg->Edit2->text(), QStringLiteral("176,000"));
    EXPECT_EQ(dlg->Edit3->text(), QStringLiteral("0,000"));
    EXPECT_EQ(dlg->Edit4->text(), QStringLiteral("300,000"));
    EXPECT_EQ(dlg->SpinEdit->parentWidget()->geometry(), QRect(0, 105, 233, 108));
}

TEST_F(SampleGenerationTest, ChangingTheLawRelabelsOnlyTheCaptions)
{
    // Texts typed before switching laws must survive the switch.
    dlg->Edit1->setText(QStringLiteral("0,5"));
    dlg->Edit2->setText(QStringLiteral("4,2"));
    dlg->BtnLogNorm->click();
    EXPECT_EQ(dlg->Label2->text(), QStringLiteral("ln(S)\t="));
    EXPECT_EQ(dlg->Label3->text(), QStringLiteral("ln(d50)\t="));
    dlg->BtnGoden->click();
    EXPECT_EQ(dlg->Label2->text(), QStringLiteral("l\t="));
    EXPECT_EQ(dlg->Label3->text(), QStringLiteral("a\t="));
    EXPECT_EQ(dlg->Edit1->text(), QStringLiteral("0,5"));
    EXPECT_EQ(dlg->Edit2->text(), QStringLiteral("4,2"));
}

TEST_F(SampleGenerationTest, CancelOpensNothingAndKeepsTheChosenLaw)
{
    // The dialog object outlives the cancelled run, so the law chosen inside it is still checked
    // afterwards.
    Run(QDialog::Rejected, [](TFormStatDlg* d) { d->BtnLogNorm->click(); });
    EXPECT_TRUE(Windows().isEmpty());
    EXPECT_TRUE(scope.dialogs.messages.isEmpty());
    EXPECT_TRUE(dlg->BtnLogNorm->isChecked());
    EXPECT_EQ(dlg->Label2->text(), QStringLiteral("ln(S)\t="));
}

TEST_F(SampleGenerationTest, DefaultsFormTheRosinRammlerSampleInANewStatisticsWindow)
{
    // The first statistics window is numbered 1.
    Run(QDialog::Accepted);
    ASSERT_EQ(Windows().size(), 1);
    EXPECT_TRUE(scope.dialogs.messages.isEmpty());
    EXPECT_EQ(Windows()[0]->windowTitle(), QStringLiteral("Stat1.dru"));
    TStatForm* stat = form->ActiveStatForm();
    ASSERT_NE(stat, nullptr);
    TSizeSample s = DataOf(stat);
    ASSERT_EQ(s.Count, 32);
    // The values step by 300 / 32 = 9.375 over the default range 0 to 300, so the 16th is 150 and
    // the 32nd is 300.
    EXPECT_EQ(s.Values[1].value(), 9.375);
    EXPECT_EQ(s.Counts[1], 0);
    EXPECT_EQ(s.Values[16].value(), 150);
    EXPECT_EQ(s.Counts[16], 67);
    EXPECT_EQ(s.Values[32].value(), 300);
    EXPECT_EQ(s.Counts[32], 2);
}

TEST_F(SampleGenerationTest, DialogFieldsChooseLawCountAndRange)
{
    // Gaudin-Andreev l 1, a 200 over 100..200 with 100 particles: a constant
    // density of 0.8 / 200, so 10 classes from 100 to 190 with 4 particles each.
    Run(QDialog::Accepted, [](TFormStatDlg* d) {
        d->BtnGoden->click();
        d->SpinEdit->SetValue(100);
        d->Edit1->setText(QStringLiteral("1"));
        d->Edit2->setText(QStringLiteral("200"));
        d->Edit3->setText(QStringLiteral("100"));
        d->Edit4->setText(QStringLiteral("200"));
    });
    ASSERT_EQ(Windows().size(), 1);
    TSizeSample s = DataOf(form->ActiveStatForm());
    ASSERT_EQ(s.Count, 10);
    for (int j = 1; j <= 10; ++j) {
        EXPECT_EQ(s.Values[j].value(), 90 + 10 * j) << j;
        EXPECT_EQ(s.Counts[j], 4) << j;
    }

    // A typed count above the range, read before the field lost the focus, is
    // brought to 1000; a text that is no number reads as the minimum, 1.
    Run(QDialog::Accepted, [](TFormStatDlg* d) { d->SpinEdit->SetText(QStringLiteral("5000")); });
    // 5000 is brought down to 1000, the default count, so the 32 classes of the defaults come
    // back.
    EXPECT_EQ(DataOf(form->ActiveStatForm()).Count, 32);
    Run(QDialog::Accepted, [](TFormStatDlg* d) { d->SpinEdit->SetText(QStringLiteral("")); });
    EXPECT_EQ(DataOf(form->ActiveStatForm()).Count, 1);
    // Every accepted run opened its own window, numbered in turn up to Stat3.dru.
    EXPECT_EQ(Windows().size(), 3);
    EXPECT_EQ(Windows()[2]->windowTitle(), QStringLiteral("Stat3.dru"));
}

TEST_F(SampleGenerationTest, BadParametersShowTheirMessageAndOpenNoWindow)
{
    struct Case {
        const char* what;
        std::function<void(TFormStatDlg*)> set;
        QString message;
    };
    const QString badNumber = QStringLiteral("Неверно указаны параметры распределения");
    const QString badRange = QStringLiteral("Минимальный диаметр частиц должен быть меньше максимального");
    const QString cannot = QStringLiteral("Невозможно сформировать выборку при указанных параметрах");
    // "beyond Real48" is a number too large for the six-byte real and counts as a bad number;
    // "equal diameters" makes minimum and maximum both 300.
    const std::vector<Case> cases{
        {"no number", [](TFormStatDlg* d) { d->Edit2->setText(QStringLiteral("abc")); }, badNumber},
        {"beyond Real48", [](TFormStatDlg* d) { d->Edit4->setText(QStringLiteral("1e40")); }, badNumber},
        {"equal diameters", [](TFormStatDlg* d) { d->Edit3->setText(QStringLiteral("300")); }, badRange},
        {"Rosin scale 0", [](TFormStatDlg* d) { d->Edit2->setText(QStringLiteral("0")); }, cannot},
        {"Goden scale 0",
         [](TFormStatDlg* d) {
             d->BtnGoden->click();
             d->Edit2->setText(QStringLiteral("0"));
         },
         cannot},
        {"log-normal ln S 0",
         [](TFormStatDlg* d) {
             d->BtnLogNorm->click();
             d->Edit1->setText(QStringLiteral("0"));
         },
         cannot},
        {"negative exponent", [](TFormStatDlg* d) { d->Edit1->setText(QStringLiteral("-3,26")); }, cannot},
    };
    for (const Case& c : cases) {
        // Each case starts from the defaults.
        dlg->BtnRosin->click();
        dlg->Edit1->setText(QStringLiteral("3,260"));
        dlg->Edit2->setText(QStringLiteral("176,000"));
        dlg->Edit3->setText(QStringLiteral("0,000"));
        dlg->Edit4->setText(QStringLiteral("300,000"));
        scope.dialogs.messages.clear();
        Run(QDialog::Accepted, c.set);
        // Exactly one message each and nothing through the error channel, and no window opened.
        EXPECT_EQ(scope.dialogs.messages, QStringList{c.message}) << c.what;
        EXPECT_TRUE(scope.dialogs.errors.isEmpty()) << c.what;
        EXPECT_TRUE(Windows().isEmpty()) << c.what;
    }
    // What was typed stays for the next try.
    EXPECT_EQ(dlg->Edit1->text(), QStringLiteral("-3,26"));
}

TEST_F(SampleGenerationTest, DefaultTextsDoNotConvertWithAPointSeparator)
{
    // "3,260" and the other default texts no longer read as numbers once '.' is the separator.
    SetDecimalSeparator('.');
    Run(QDialog::Accepted);
    EXPECT_EQ(scope.dialogs.messages, QStringList{QStringLiteral("Неверно указаны параметры распределения")});
    EXPECT_TRUE(Windows().isEmpty());
}

TEST_F(SampleGenerationTest, MenuItemAndButtonRunTheCommand)
{
    // One handler is queued before each trigger because every execution of the dialog takes one.
    Answer(QDialog::Accepted);
    form->ItemFormStat->trigger();
    Answer(QDialog::Accepted);
    form->BtnFormStat->click();
    EXPECT_EQ(Windows().size(), 2);
}

} // namespace
} // namespace druvik
