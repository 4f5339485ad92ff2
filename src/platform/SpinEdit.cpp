#include "SpinEdit.h"

#include "core/NumberText.h"

#include <QLineEdit>

#include <algorithm>
#include <climits>

namespace druvik {

TSpinEdit::TSpinEdit(QWidget* parent) : QAbstractSpinBox(parent)
{
    lineEdit()->setText(QStringLiteral("0"));
    connect(lineEdit(), &QLineEdit::textChanged, this, &TSpinEdit::Changed);
}

int TSpinEdit::Value() const
{
    long long v = 0;
    if (!ParseInt(Text().toStdString(), v))
        return FMinValue;
    return static_cast<int>(v);
}

int TSpinEdit::CheckValue(int value) const
{
    if (FMinValue == FMaxValue)
        return value;
    // With the limits given the wrong way round the maximum wins, as a plain
    // "not below min, then not above max" check gives.
    if (value < FMinValue)
        value = FMinValue;
    if (value > FMaxValue)
        value = FMaxValue;
    return value;
}

void TSpinEdit::SetValue(int value)
{
    lineEdit()->setText(QString::number(CheckValue(value)));
}

QString TSpinEdit::Text() const
{
    return lineEdit()->text();
}

void TSpinEdit::SetText(const QString& text)
{
    lineEdit()->setText(text);
}

void TSpinEdit::stepBy(int steps)
{
    const long long next = static_cast<long long>(Value()) + static_cast<long long>(steps) * FIncrement;
    SetValue(static_cast<int>(std::clamp<long long>(next, INT_MIN, INT_MAX)));
    selectAll();
}

QValidator::State TSpinEdit::validate(QString& input, int&) const
{
    // The keys a spin field takes: digits, signs and the decimal separator
    // (a text such as 2,5 is kept, and reads as the minimum).
    const QChar separator = QLatin1Char(DecimalSeparator());
    for (const QChar c : input)
        if (!(c.isDigit() && c.unicode() < 128) && c != QLatin1Char('+') && c != QLatin1Char('-') &&
            c != separator)
            return QValidator::Invalid;
    return QValidator::Acceptable;
}

QAbstractSpinBox::StepEnabled TSpinEdit::stepEnabled() const
{
    if (isReadOnly() || !isEnabled())
        return StepNone;
    return StepUpEnabled | StepDownEnabled;
}

void TSpinEdit::focusOutEvent(QFocusEvent* event)
{
    QAbstractSpinBox::focusOutEvent(event);
    const int v = Value();
    if (CheckValue(v) != v)
        SetValue(v);
}

} // namespace druvik
