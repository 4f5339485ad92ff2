#pragma once
// The program held while a helper works for it: a user function's call, a picture load
// that takes its time. The program takes nothing but the progress window's button
// "Прервать": a command started in the middle would work on a picture that the helper is
// about to replace, or close the window it belongs to.
#include "image/Progress.h"

#include <QEventLoop>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace druvik {

class HeldCommands;
class TPictureMessage;

// Closing the progress window (Alt+F4 under a window manager) stops the work.
class CloseStops : public QObject {
public:
    explicit CloseStops(std::function<void()> Stop) : FStop(std::move(Stop)) {}
    bool eventFilter(QObject*, QEvent* event) override;

private:
    std::function<void()> FStop;
};

// For its life every other window is disabled, which Qt honours for the mouse, the keys,
// shortcuts and the accessibility presses of buttons alike; the commands are held as
// well, since an accessibility action on a menu item triggers its QAction whatever window
// it is in. Progress shows Text (a TPictureMessage offers "Прервать", which calls Stop).
class ProgramHold : public HeldWait {
public:
    ProgramHold(ProgressReport* Progress, const QString& Text, std::function<void()> Stop);
    ~ProgramHold() override;
    ProgramHold(const ProgramHold&) = delete;
    ProgramHold& operator=(const ProgramHold&) = delete;

    // Everything when the windows are disabled, else all but the user's clicks and keys.
    QEventLoop::ProcessEventsFlags Flags() const override;

private:
    std::unique_ptr<HeldCommands> FHeld;
    ProgressReport* FProgress;
    TPictureMessage* FMessage = nullptr;
    QMetaObject::Connection FStop;
    CloseStops FCloseStops;
    QList<QPointer<QWidget>> FDisabled;
    bool FWindows = false;
};

// Picture loads that take their time hold the program this way, in a progress window of
// their own (image/Progress.h, SetHeldWaitMaker). Done once by the main window.
void HoldProgramDuringLoads();

} // namespace druvik
