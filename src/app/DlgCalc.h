#pragma once
// The calculator "Калькулятор": a small stay-on-top window, not modal, that the main
// window shows and hides.
#include <QDialog>

namespace druvik {

class TDlgCalc : public QDialog {
    Q_OBJECT
public:
    explicit TDlgCalc(QWidget* parent = nullptr);

signals:
    // Shown or hidden, by the main window or by its own close box.
    void VisibilityChanged(bool visible);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
};

extern TDlgCalc* DlgCalc;

} // namespace druvik
