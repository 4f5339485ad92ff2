// The calculator: its keys, the chain of operations, the failures and the display.
#include "app/DlgCalc.h"
#include "core/NumberText.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QScreen>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <map>

namespace druvik {
namespace {

const QString Failure = QStringLiteral("Невозможно выполнить операцию!");

class DlgCalcTest : public ::testing::Test {
protected:
    // Clicks the keys named in order, separated by spaces ("7 / 0 ="), and returns the display.
    QString Press(const QString& keys)
    {
        const std::map<QString, QPushButton*> buttons{
            {"0", dlg.Button0}, {"1", dlg.Button1}, {"2", dlg.Button2}, {"3", dlg.Button3},
            {"4", dlg.Button4}, {"5", dlg.Button5}, {"6", dlg.Button6}, {"7", dlg.Button7},
            {"8", dlg.Button8}, {"9", dlg.Button9}, {",", dlg.ButtonZ}, {"+", dlg.ButtonPlus},
            {"-", dlg.ButtonMinus}, {"*", dlg.ButtonMult}, {"/", dlg.ButtonDiv}, {"=", dlg.ButtonEnter},
            {"Sqrt", dlg.ButtonSqrt}, {"1/x", dlg.ButtonInvert}, {"c", dlg.ButtonC}};
        for (const QString& key : keys.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const auto it = buttons.find(key);
            if (it == buttons.end()) {
                ADD_FAILURE() << "no key " << key.toStdString();
                continue;
            }
            it->second->click();
        }
        return dlg.Edit1->text();
    }

    test::DialogsScope scope;
    TDlgCalc dlg;
};

TEST_F(DlgCalcTest, FormAndKeys)
{
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Калькулятор"));
    EXPECT_EQ(dlg.size(), QSize(241, 198));
    EXPECT_FALSE(dlg.isModal());
    EXPECT_TRUE(dlg.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(dlg.font().pixelSize(), 13);
    EXPECT_EQ(dlg.Edit1->text(), QStringLiteral("0"));
    EXPECT_EQ(dlg.Edit1->geometry(), QRect(16, 8, 209, 24));
    const struct {
        QPushButton* button;
        const char* caption;
        QRect geometry;
    } keys[] = {
        {dlg.Button7, "7", {16, 56, 33, 25}},     {dlg.Button8, "8", {56, 56, 33, 25}},
        {dlg.Button9, "9", {96, 56, 33, 25}},     {dlg.Button4, "4", {16, 88, 33, 25}},
        {dlg.Button6, "6", {96, 88, 33, 25}},     {dlg.Button2, "2", {56, 120, 33, 25}},
        {dlg.Button0, "0", {16, 152, 73, 25}},    {dlg.ButtonZ, ",", {96, 152, 33, 25}},
        {dlg.ButtonDiv, "/", {152, 56, 33, 25}},  {dlg.ButtonMult, "*", {152, 88, 33, 25}},
        {dlg.ButtonMinus, "-", {152, 120, 33, 25}}, {dlg.ButtonPlus, "+", {152, 152, 33, 25}},
        {dlg.ButtonSqrt, "Sqrt", {192, 56, 33, 25}}, {dlg.ButtonInvert, "1/x", {192, 88, 33, 25}},
        {dlg.ButtonC, "c", {192, 120, 33, 25}},   {dlg.ButtonEnter, "=", {192, 152, 33, 25}},
    };
    for (const auto& k : keys) {
        EXPECT_EQ(k.button->text(), QString::fromUtf8(k.caption));
        EXPECT_EQ(k.button->geometry(), k.geometry) << k.caption;
    }
}

TEST_F(DlgCalcTest, SequencesOfKeys)
{
    const struct {
        const char* keys;
        const char* display;
    } cases[] = {
        {"2 + 3 =", "5"},
        {"2 + 3 = =", "5"},           // "=" again changes nothing
        {"2 + 3 * 4 =", "20"},        // evaluated from left to right
        {"2 + 3 * 4 -", "20"},        // the pending operation is done by the next one
        {"2 + - 5 =", "-3"},          // of operations in a row the last one counts
        {"1 0 0 / 8 =", "12,5"},
        {"1 / 3 =", "0,333333333333333"},
        {"2 * 3 = 4 +", "4"},         // after "=" a new number starts afresh
        {"4 1/x", "0,25"},
        {"0 - 4 = 1/x", "-0,25"},
        {"9 Sqrt", "3"},
        {"9 Sqrt 1 6 +", "4"},        // the unary operation stays pending
        {"9 Sqrt 1 6 + 1 =", "5"},
        {"2 + 9 Sqrt =", "3"},        // it replaces a pending binary one
        {"2 Sqrt", "1,4142135623731"},
        {"0 - 4 = Sqrt", "-4"},
        {"0 - 4 = * 0 =", "0"},       // a negative zero shows as 0       // a negative entry: no change, no message
        {"5 + 0 1/x", "5"},           // 1/x of 0: no change, no message; the accumulator shown
        {"0 1", "01"},
        {"0 0 0", "0"},
        {"1 0 0", "100"},
        {",", "0,"},
        {", , 5", "0,5"},
        {"1 , 5 , 2", "1,52"},
        {"2 , 5 * 2 =", "5"},
        {"5 = ,", "5,"},              // the comma goes on the result...
        {"5 = , 3", "3"},             // ...and the next digit starts a new number
        {"1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 *", "100000000000000"},
        {"1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 *", "1E15"},
        {"9 9 9 9 9 9 9 9 9 9 9 9 9 9 9 =", "999999999999999"},
        {"1 / 1 0 0 0 0 0 =", "1E-5"},
        {"1 / 1 0 0 0 0 =", "0,0001"},
        {"7 + 8 c", "0"},
        {"7 + 8 c 2 =", "2"},         // "c" forgets the pending operation
    };
    for (const auto& c : cases) {
        dlg.ButtonC->click();
        EXPECT_EQ(Press(QString::fromUtf8(c.keys)), QString::fromUtf8(c.display)) << c.keys;
    }
    EXPECT_TRUE(scope.dialogs.messages.isEmpty());
    EXPECT_TRUE(scope.dialogs.errors.isEmpty());
}

TEST_F(DlgCalcTest, FailedStepShowsTheMessageAndKeepsTheAccumulator)
{
    EXPECT_EQ(Press("7 / 0 ="), QStringLiteral("7"));
    EXPECT_EQ(scope.dialogs.messages, QStringList{Failure});
    EXPECT_EQ(dlg.Engine().CalcAcc, 7.0);
    EXPECT_EQ(Press("+ 1 ="), QStringLiteral("8")); // the calculator goes on

    // 0/0 is an invalid operation.
    scope.dialogs.messages.clear();
    EXPECT_EQ(Press("c 0 / 0 ="), QStringLiteral("0"));
    EXPECT_EQ(scope.dialogs.messages, QStringList{Failure});

    // Beyond the 8-byte range: 10^200 * 10^200 overflows.
    scope.dialogs.messages.clear();
    QString big = QStringLiteral("1");
    for (int i = 0; i < 200; ++i)
        big += QStringLiteral(" 0");
    EXPECT_EQ(Press("c " + big + " * " + big + " ="), QStringLiteral("1E200"));
    EXPECT_EQ(scope.dialogs.messages, QStringList{Failure});

    // Below the range gives 0 without a message.
    scope.dialogs.messages.clear();
    EXPECT_EQ(Press("c 1 / " + big + " / " + big + " / " + big + " ="), QStringLiteral("0"));
    EXPECT_TRUE(scope.dialogs.messages.isEmpty());
    EXPECT_TRUE(scope.dialogs.errors.isEmpty());
}

TEST_F(DlgCalcTest, DisplayThatIsNoNumberReachesTheErrorBoxAndChangesNothing)
{
    Press("2 + 3");
    dlg.Edit1->setText(QStringLiteral("3x")); // pasted from the context menu
    Press("=");
    ASSERT_EQ(scope.dialogs.errors.size(), 1);
    EXPECT_TRUE(scope.dialogs.errors[0].contains(QStringLiteral("3x")));
    EXPECT_EQ(dlg.Edit1->text(), QStringLiteral("3x"));
    EXPECT_EQ(dlg.Engine().CalcAcc, 2.0);
    EXPECT_EQ(dlg.Engine().CalcOp, CalcEngine::OpPlus);
    EXPECT_TRUE(dlg.Engine().CalcEntering);

    Press("Sqrt");
    EXPECT_EQ(scope.dialogs.errors.size(), 2);
    EXPECT_EQ(dlg.Engine().CalcOp, CalcEngine::OpPlus);

    // A pasted number is taken as it stands.
    dlg.Edit1->setText(QStringLiteral("2,5"));
    EXPECT_EQ(Press("="), QStringLiteral("4,5"));
    EXPECT_TRUE(scope.dialogs.messages.isEmpty());
}

TEST_F(DlgCalcTest, TypingIntoTheDisplayChangesNothing)
{
    dlg.show();
    Press("1 2");
    dlg.Edit1->setFocus();
    QTest::keyClicks(dlg.Edit1, QStringLiteral("34a,"));
    QTest::keyClick(dlg.Edit1, Qt::Key_Backspace);
    QTest::keyClick(dlg.Edit1, Qt::Key_Home);
    QTest::keyClick(dlg.Edit1, Qt::Key_Delete);
    QApplication::clipboard()->setText(QStringLiteral("99"));
    QTest::keySequence(dlg.Edit1, QKeySequence::Paste);
    QTest::keySequence(dlg.Edit1, QKeySequence::Cut);
    QTest::keyClick(dlg.Edit1, Qt::Key_Return);
    EXPECT_EQ(dlg.Edit1->text(), QStringLiteral("12"));
    EXPECT_EQ(Press("+ 1 ="), QStringLiteral("13")); // Return clicked no key

    // Copying the result still works.
    QTest::keySequence(dlg.Edit1, QKeySequence::SelectAll);
    QTest::keySequence(dlg.Edit1, QKeySequence::Copy);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("13"));
    dlg.hide();
}

TEST_F(DlgCalcTest, StateAndPlaceAreKeptWhileHidden)
{
    dlg.show();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE((dlg.geometry().center() - screen.center()).manhattanLength(), 4); // centred at first
    Press("6 *");
    dlg.move(10, 20);
    dlg.hide();
    dlg.show();
    EXPECT_EQ(dlg.pos(), QPoint(10, 20)); // where the user left it
    EXPECT_EQ(dlg.Edit1->text(), QStringLiteral("6"));
    EXPECT_EQ(Press("7 ="), QStringLiteral("42"));
    dlg.hide();
}

TEST(DlgCalcSeparatorTest, KeyAndDisplayFollowTheLocaleSeparator)
{
    test::DialogsScope scope;
    SetDecimalSeparator('.');
    {
        TDlgCalc dlg;
        EXPECT_EQ(dlg.ButtonZ->text(), QStringLiteral("."));
        dlg.ButtonZ->click();
        dlg.Button5->click();
        dlg.ButtonPlus->click();
        dlg.Button2->click();
        dlg.ButtonEnter->click();
        EXPECT_EQ(dlg.Edit1->text(), QStringLiteral("2.5"));
    }
    SetDecimalSeparator(',');
    EXPECT_TRUE(scope.dialogs.errors.isEmpty());
}

} // namespace
} // namespace druvik
