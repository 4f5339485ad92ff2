/*
 * Tests the integer entry field TSpinEdit through its text and value accessors, range limits,
 * stepping, typed keys and loss of focus. Each test builds its own field and calls SetRange before
 * SetText or SetValue so that the limits are in force. LoseFocus stands in for the user leaving
 * the field, which is when typed text gets clamped.
 */
#include "platform/SpinEdit.h"

#include <QApplication>
#include <QFocusEvent>
#include <QTest>

#include <gtest/gtest.h>

using namespace druvik;

namespace {
void LoseFocus(TSpinEdit& spin)
{
    // The event is sent straight to the field, so its focus-out handling runs without a shown
    // window or a real change of focus.
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(&spin, &out);
}
} // namespace

TEST(SpinEdit, ATextThatIsNoWholeNumberReadsAsTheMinimum)
{
    TSpinEdit spin;
    spin.SetRange(3, 100);
    // An empty text, a lone sign, a decimal comma, an exponent and a number past the 32-bit range
    // all read as the minimum, 3.
    for (const char* text : {"", "-", "2,5", "1e3", "99999999999"}) {
        spin.SetText(QString::fromLatin1(text));
        EXPECT_EQ(spin.Value(), 3) << text;
    }
    spin.SetText(QStringLiteral(" 42"));
    EXPECT_EQ(spin.Value(), 42);
}

TEST(SpinEdit, ASetValueIsBroughtIntoRangeUnlessTheLimitsAreEqual)
{
    TSpinEdit spin;
    spin.SetRange(0, 100);
    spin.SetValue(110);
    EXPECT_EQ(spin.Text(), QStringLiteral("100"));
    spin.SetValue(-5);
    EXPECT_EQ(spin.Value(), 0);

    // With no SetRange the limits stay 0 and 0, so neither -7 nor a step past 123456 is clamped.
    TSpinEdit free; // minimum and maximum both 0: no limits
    free.SetValue(-7);
    EXPECT_EQ(free.Value(), -7);
    free.SetValue(123456);
    EXPECT_EQ(free.Value(), 123456);
    free.stepBy(1);
    EXPECT_EQ(free.Value(), 123457);
}

TEST(SpinEdit, ATypedValueIsBroughtIntoRangeOnlyWhenTheFieldLosesTheFocus)
{
    TSpinEdit spin;
    spin.SetRange(0, 100);
    spin.SetText(QString());
    // The typed 250 stays as it is until focus goes, then clamps to 100.
    QTest::keyClicks(&spin, QStringLiteral("250"));
    EXPECT_EQ(spin.Text(), QStringLiteral("250"));
    EXPECT_EQ(spin.Value(), 250);
    LoseFocus(spin);
    EXPECT_EQ(spin.Value(), 100);

    // A text that reads as the minimum is left as it is.
    spin.SetText(QStringLiteral("2,5"));
    // "2,5" reads as 0, which is inside 0 to 100, so the text is not rewritten.
    LoseFocus(spin);
    EXPECT_EQ(spin.Text(), QStringLiteral("2,5"));
}

TEST(SpinEdit, TakesOnlyTheKeysOfANumber)
{
    TSpinEdit spin;
    spin.SetText(QString());
    QTest::keyClicks(&spin, QStringLiteral("1a2b"));
    EXPECT_EQ(spin.Text(), QStringLiteral("12"));
}

TEST(SpinEdit, StepsWithinTheLimits)
{
    TSpinEdit spin;
    spin.SetRange(0, 10);
    spin.SetValue(9);
    spin.stepBy(1);
    spin.stepBy(1);
    EXPECT_EQ(spin.Value(), 10);
    // A step of -20 from 10 stops at the lower limit, 0.
    spin.stepBy(-20);
    EXPECT_EQ(spin.Value(), 0);
}
