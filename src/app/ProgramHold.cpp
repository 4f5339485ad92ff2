/*
 * Holds the program while a helper works. The constructor sets a busy cursor, disables every
 * enabled parentless top-level window except the progress window, routes a TPictureMessage's stop
 * button and its close request to Stop, then shows the text at position zero. The destructor
 * undoes these steps, and Flags tells the waiting code which events it may process. LoadHold pairs
 * a hold with its own progress window, and HoldProgramDuringLoads registers it as the maker of
 * held waits.
 */
#include "app/ProgramHold.h"

#include "app/PictureMessage.h"
#include "platform/Dialogs.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPushButton>

namespace druvik {

bool CloseStops::eventFilter(QObject*, QEvent* event)
{
    if (event->type() != QEvent::Close)
        return false;
    // Ignoring the event keeps the window open; returning true keeps the close from reaching it,
    // so closing becomes a stop request.
    event->ignore();
    FStop();
    return true;
}

ProgramHold::ProgramHold(ProgressReport* progress, const QString& text, std::function<void()> Stop)
    : FHeld(std::make_unique<HeldCommands>()), FProgress(progress), FCloseStops(Stop)
{
    // The cast gives null for any other progress report, so only a TPictureMessage gets the stop
    // button and the close filter.
    FMessage = dynamic_cast<TPictureMessage*>(progress);
    // Without a widget application no cursor or window is touched and FWindows stays false, which
    // also narrows Flags.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) {
        FWindows = true;
        QApplication::setOverrideCursor(FMessage != nullptr ? Qt::BusyCursor : Qt::WaitCursor);
        const QWidget* own = dynamic_cast<QWidget*>(progress);
        // The windows without a parent: the others (dialogs, menus) follow theirs.
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window != own && window->parentWidget() == nullptr && window->isEnabled()) {
                // Kept as QPointer so a window deleted during the hold is skipped when windows are
                // enabled again.
                FDisabled.append(window);
                window->setEnabled(false);
            }
    }
    if (FMessage != nullptr) {
        FMessage->SetStoppable(true);
        FStop = QObject::connect(FMessage->BtnStop, &QPushButton::clicked, [Stop] { Stop(); });
        FMessage->installEventFilter(&FCloseStops);
    }
    if (FProgress != nullptr) {
        FProgress->SetText(text);
        FProgress->SetPosition(0);
        FProgress->Show();
        // Lets the window paint before the work starts.
        FProgress->ProcessMessages();
    }
}

ProgramHold::~ProgramHold()
{
    // A destructor must not throw, so any failure while restoring the windows is swallowed.
    try {
        if (FProgress != nullptr)
            FProgress->Hide();
        if (FMessage != nullptr) {
            FMessage->removeEventFilter(&FCloseStops);
            QObject::disconnect(FStop);
            FMessage->SetStoppable(false);
        }
        for (const QPointer<QWidget>& window : std::as_const(FDisabled))
            if (!window.isNull())
                window->setEnabled(true);
    } catch (...) {
    }
    // Outside the try, so the cursor pushed in the constructor is popped even when an earlier step
    // threw.
    if (FWindows)
        QApplication::restoreOverrideCursor();
}

QEventLoop::ProcessEventsFlags ProgramHold::Flags() const
{
    return FWindows ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents;
}

namespace {

// A hold with a progress window of its own.
class LoadHold : public HeldWait {
public:
    // FWindow is declared before FHold, so it exists when FHold takes its address and outlives
    // FHold's destructor, which hides it.
    LoadHold(const QString& Text, std::function<void()> Stop) : FHold(&FWindow, Text, std::move(Stop)) {}
    QEventLoop::ProcessEventsFlags Flags() const override { return FHold.Flags(); }

private:
    TPictureMessage FWindow;
    ProgramHold FHold;
};

} // namespace

void HoldProgramDuringLoads()
{
    SetHeldWaitMaker([](const QString& Text, std::function<void()> Stop) -> std::unique_ptr<HeldWait> {
        return std::make_unique<LoadHold>(Text, std::move(Stop));
    });
}

} // namespace druvik
