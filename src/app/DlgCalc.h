#pragma once
// The calculator "Калькулятор": a small stay-on-top window, not modal, that the main
// window shows and hides. Its state lives for the whole run, hidden or shown.
#include "CalcEngine.h"

#include <QDialog>

class QKeyEvent;
class QLineEdit;
class QPushButton;

namespace druvik {

class TDlgCalc : public QDialog {
    Q_OBJECT
public:
    explicit TDlgCalc(QWidget* parent = nullptr);

    QLineEdit* Edit1 = nullptr; // the display
    QPushButton* Button0 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button3 = nullptr;
    QPushButton* Button4 = nullptr;
    QPushButton* Button5 = nullptr;
    QPushButton* Button6 = nullptr;
    QPushButton* Button7 = nullptr;
    QPushButton* Button8 = nullptr;
    QPushButton* Button9 = nullptr;
    QPushButton* ButtonZ = nullptr; // the decimal separator
    QPushButton* ButtonDiv = nullptr;
    QPushButton* ButtonMult = nullptr;
    QPushButton* ButtonMinus = nullptr;
    QPushButton* ButtonPlus = nullptr;
    QPushButton* ButtonSqrt = nullptr;
    QPushButton* ButtonInvert = nullptr;
    QPushButton* ButtonC = nullptr;
    QPushButton* ButtonEnter = nullptr;

    // The calculator's state (accumulator, pending operation, display text).
    const CalcEngine& Engine() const { return FEngine; }

    void Button0Click();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void Button6Click();
    void Button7Click();
    void Button8Click();
    void Button9Click();
    void ButtonZClick();
    // "+", "-", "*", "/" and "=", told apart by the button that sent the click.
    void ButtonPlusClick();
    // "Sqrt" and "1/x", told apart by the button that sent the click.
    void ButtonSqrtClick();
    void ButtonCClick();
    // The display's key filter: true when the key is discarded (every key that
    // would type into the display or delete from it).
    bool Edit1Change(QKeyEvent* key);
    void FormCreate();
    // Applies the pending operation (used by the two shared handlers).
    void Calculate();

signals:
    // Shown or hidden, by the main window or by its own close box.
    void VisibilityChanged(bool visible);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPushButton* MakeButton(const QString& caption, int left, int top, int width, void (TDlgCalc::*handler)());
    void DigitClick(int digit);
    // Runs a key's action; an error it does not handle reaches the default error box.
    // The display shows the state reached either way.
    void Run(const std::function<void()>& action);

    CalcEngine FEngine;
    bool FPlaced = false; // centred on the screen at the first showing
};

extern TDlgCalc* DlgCalc;

} // namespace druvik
