#pragma once
// The progress window of the picture operations: a small borderless window with
// the operation's text and a bar, shown while an operation runs.
#include "image/Progress.h"

#include <QWidget>

class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;

namespace druvik {

class TPictureMessage : public QWidget, public ProgressReport {
    Q_OBJECT
public:
    explicit TPictureMessage(QWidget* parent = nullptr);

    void SetText(const QString& text) override;
    void Show() override;
    void ProcessMessages() override;
    void SetPosition(int position) override;
    void Hide() override;

    // Shows the button "Прервать" below the bar, the window growing to hold it, or hides
    // it again; for work the user may stop, set while the window is hidden.
    void SetStoppable(bool stoppable);

    QFrame* Bevel = nullptr;
    QLabel* Label1 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QPushButton* BtnStop = nullptr; // hidden unless stoppable
};

} // namespace druvik
