/*
 * Builds the calculator window and passes each key to its CalcEngine. Every handler goes through
 * Run, which copies the display's text into the engine, runs one engine step under Guarded and
 * writes the engine's display back. The ten digit keys share DigitClick, while the operator keys
 * and the unary keys each share one handler that finds its operation from sender(). An event
 * filter on the display discards the keys that would edit it. The show and hide events emit
 * VisibilityChanged, and the first showing centres the window.
 */
#include "DlgCalc.h"

#include "core/NumberText.h"
#include "platform/Dialogs.h"
#include "platform/FormLook.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

namespace druvik {

// The program-wide instance; null at start.
TDlgCalc* DlgCalc = nullptr;

TDlgCalc::TDlgCalc(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Калькулятор"));
    // CustomizeWindowHint keeps only the listed decorations (title, system menu, close box), so
    // there is no minimize or maximize box; the window stays above the others.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint);
    // Not modal, so the main window stays usable while it is shown.
    setModal(false);
    setFixedSize(241, 198);
    QFont f = FormFont();
    f.setPixelSize(13);
    setFont(f);

    Edit1 = new QLineEdit(QStringLiteral("0"), this);
    Edit1->setGeometry(16, 8, 209, 24);
    // The dialog's eventFilter sees the display's key presses before the line edit does;
    // Edit1Change decides which ones are dropped.
    Edit1->installEventFilter(this);

    Button7 = MakeButton(QStringLiteral("7"), 16, 56, 33, &TDlgCalc::Button7Click);
    Button8 = MakeButton(QStringLiteral("8"), 56, 56, 33, &TDlgCalc::Button8Click);
    Button9 = MakeButton(QStringLiteral("9"), 96, 56, 33, &TDlgCalc::Button9Click);
    Button4 = MakeButton(QStringLiteral("4"), 16, 88, 33, &TDlgCalc::Button4Click);
    Button5 = MakeButton(QStringLiteral("5"), 56, 88, 33, &TDlgCalc::Button5Click);
    Button6 = MakeButton(QStringLiteral("6"), 96, 88, 33, &TDlgCalc::Button6Click);
    Button1 = MakeButton(QStringLiteral("1"), 16, 120, 33, &TDlgCalc::Button1Click);
    Button2 = MakeButton(QStringLiteral("2"), 56, 120, 33, &TDlgCalc::Button2Click);
    Button3 = MakeButton(QStringLiteral("3"), 96, 120, 33, &TDlgCalc::Button3Click);
    Button0 = MakeButton(QStringLiteral("0"), 16, 152, 73, &TDlgCalc::Button0Click);
    // The separator key writes the separator that numbers are read and shown with.
    ButtonZ = MakeButton(QString(QLatin1Char(DecimalSeparator())), 96, 152, 33, &TDlgCalc::ButtonZClick);
    // The four operators and "=" all go to ButtonPlusClick, which tells them apart by the sender.
    ButtonDiv = MakeButton(QStringLiteral("/"), 152, 56, 33, &TDlgCalc::ButtonPlusClick);
    ButtonMult = MakeButton(QStringLiteral("*"), 152, 88, 33, &TDlgCalc::ButtonPlusClick);
    ButtonMinus = MakeButton(QStringLiteral("-"), 152, 120, 33, &TDlgCalc::ButtonPlusClick);
    ButtonPlus = MakeButton(QStringLiteral("+"), 152, 152, 33, &TDlgCalc::ButtonPlusClick);
    ButtonSqrt = MakeButton(QStringLiteral("Sqrt"), 192, 56, 33, &TDlgCalc::ButtonSqrtClick);
    ButtonInvert = MakeButton(QStringLiteral("1/x"), 192, 88, 33, &TDlgCalc::ButtonSqrtClick);
    ButtonC = MakeButton(QStringLiteral("c"), 192, 120, 33, &TDlgCalc::ButtonCClick);
    ButtonEnter = MakeButton(QStringLiteral("="), 192, 152, 33, &TDlgCalc::ButtonPlusClick);

    // Arithmetic failures are reported here; the engine keeps its accumulator and then shows it.
    FEngine.OnFailure = [] { AppDialogs().ShowMessage(QStringLiteral("Невозможно выполнить операцию!")); };
    FormCreate();
}

QPushButton* TDlgCalc::MakeButton(const QString& caption, int left, int top, int width, void (TDlgCalc::*handler)())
{
    auto* button = new QPushButton(caption, this);
    // Every key is 25 pixels high; only the width differs ("0" is 73 wide).
    button->setGeometry(left, top, width, 25);
    // Enter in the display clicks nothing.
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, handler);
    return button;
}

void TDlgCalc::FormCreate()
{
    FEngine.CalcOp = CalcEngine::OpEnter;
}

void TDlgCalc::Run(const std::function<void()>& action)
{
    // The display's text is the calculator's own (it may have been pasted into).
    FEngine.Display = Edit1->text().toStdString();
    // When the step throws, as Calculate does for a display that is not a number, the engine's
    // Display is unchanged, so the display keeps its text.
    Guarded(action);
    Edit1->setText(QString::fromStdString(FEngine.Display));
}

void TDlgCalc::DigitClick(int digit)
{
    Run([this, digit] { FEngine.Digit(digit); });
}

void TDlgCalc::Button0Click() { DigitClick(0); }
void TDlgCalc::Button1Click() { DigitClick(1); }
void TDlgCalc::Button2Click() { DigitClick(2); }
void TDlgCalc::Button3Click() { DigitClick(3); }
void TDlgCalc::Button4Click() { DigitClick(4); }
void TDlgCalc::Button5Click() { DigitClick(5); }
void TDlgCalc::Button6Click() { DigitClick(6); }
void TDlgCalc::Button7Click() { DigitClick(7); }
void TDlgCalc::Button8Click() { DigitClick(8); }
void TDlgCalc::Button9Click() { DigitClick(9); }

void TDlgCalc::ButtonZClick()
{
    Run([this] { FEngine.Comma(); });
}

void TDlgCalc::ButtonPlusClick()
{
    // A click from any other sender, or a direct call with no sender, leaves op at OpEnter, the
    // "=" key.
    const QObject* s = sender();
    int op = CalcEngine::OpEnter;
    if (s == ButtonPlus)
        op = CalcEngine::OpPlus;
    else if (s == ButtonMinus)
        op = CalcEngine::OpMinus;
    else if (s == ButtonMult)
        op = CalcEngine::OpMult;
    else if (s == ButtonDiv)
        op = CalcEngine::OpDiv;
    // Example: 1, +, 2, = gives Binary(OpPlus), which calculates with OpEnter (accumulator 1),
    // then Binary(OpEnter), which calculates 1 + 2 and shows 3.
    Run([this, op] { FEngine.Binary(op); });
}

void TDlgCalc::ButtonSqrtClick()
{
    // Any sender other than ButtonInvert is taken as "Sqrt".
    const int op = sender() == ButtonInvert ? CalcEngine::OpInvert : CalcEngine::OpSqrt;
    Run([this, op] { FEngine.Unary(op); });
}

void TDlgCalc::ButtonCClick()
{
    Run([this] { FEngine.Clear(); });
}

void TDlgCalc::Calculate()
{
    Run([this] { FEngine.Calculate(); });
}

bool TDlgCalc::Edit1Change(QKeyEvent* key)
{
    // Moving, selecting and copying are harmless; everything that would change the
    // text is discarded.
    if (key->matches(QKeySequence::Copy) || key->matches(QKeySequence::SelectAll))
        return false;
    // True swallows the key, so editing shortcuts never reach the line edit.
    if (key->matches(QKeySequence::Paste) || key->matches(QKeySequence::Cut) || key->matches(QKeySequence::Undo) ||
        key->matches(QKeySequence::Redo) || key->matches(QKeySequence::Delete) ||
        key->matches(QKeySequence::DeleteEndOfWord) || key->matches(QKeySequence::DeleteStartOfWord) ||
        key->matches(QKeySequence::DeleteEndOfLine) || key->matches(QKeySequence::DeleteCompleteLine))
        return true;
    switch (key->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return false; // moves the focus
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        return true;
    default:
        // Other keys that type text are swallowed; keys that give no text, such as the arrows,
        // Home and End, reach the edit and only move the cursor.
        return !key->text().isEmpty();
    }
}

bool TDlgCalc::eventFilter(QObject* watched, QEvent* event)
{
    // A KeyPress event is a QKeyEvent, so the cast matches the event's type.
    if (watched == Edit1 && event->type() == QEvent::KeyPress)
        return Edit1Change(static_cast<QKeyEvent*>(event));
    return QDialog::eventFilter(watched, event);
}

void TDlgCalc::keyPressEvent(QKeyEvent* event)
{
    // A tool window: Esc does not close it (the close box and the main window's
    // toggle do).
    if (event->key() == Qt::Key_Escape) {
        // Accepting it here keeps QDialog from rejecting, that is hiding, the window.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TDlgCalc::showEvent(QShowEvent* event)
{
    // Only the first showing centres the window; later showings keep the place the user left it
    // at.
    if (!FPlaced) {
        FPlaced = true;
        CentreOnScreen(*this);
    }
    QDialog::showEvent(event);
    // Emitted after the base handler, once the window is shown.
    emit VisibilityChanged(true);
}

void TDlgCalc::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    emit VisibilityChanged(false);
}

} // namespace druvik
