#pragma once
// An integer spin field with the rules the program's dialogs rely on:
// - its value reads as the minimum while its text is not a whole number;
// - a value set into it is brought into [MinValue, MaxValue], unless the two
//   are equal, in which case the field has no limits at all;
// - a typed value stays as typed until the field loses the focus, and only then
//   is it brought into range (so a value read before that is the typed one).
#include <QAbstractSpinBox>

namespace druvik {

class TSpinEdit : public QAbstractSpinBox {
    Q_OBJECT
public:
    explicit TSpinEdit(QWidget* parent = nullptr);

    int Value() const;
    void SetValue(int value);

    int MinValue() const { return FMinValue; }
    int MaxValue() const { return FMaxValue; }
    // Changing the limits leaves the shown value alone, as typed text is left alone.
    void SetMinValue(int value) { FMinValue = value; }
    void SetMaxValue(int value) { FMaxValue = value; }
    void SetRange(int minValue, int maxValue)
    {
        FMinValue = minValue;
        FMaxValue = maxValue;
    }
    int Increment() const { return FIncrement; }
    void SetIncrement(int increment) { FIncrement = increment; }

    QString Text() const;
    // Puts text into the field as if typed (no range check until the focus leaves).
    void SetText(const QString& text);

    // The value brought into the limits (unchanged when the field has none).
    int CheckValue(int value) const;

    void stepBy(int steps) override;
    QValidator::State validate(QString& input, int& pos) const override;

signals:
    // The text changed, by typing, stepping or SetValue.
    void Changed();

protected:
    StepEnabled stepEnabled() const override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    int FMinValue = 0;
    int FMaxValue = 0;
    int FIncrement = 1;
};

} // namespace druvik
