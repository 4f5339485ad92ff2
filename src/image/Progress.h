#pragma once
// What a picture operation tells the user while it runs: the window side shows
// the progress window, tests record the calls.
#include <QEventLoop>
#include <QString>

#include <functional>
#include <memory>

namespace druvik {

class ProgressReport {
public:
    virtual ~ProgressReport() = default;
    virtual void SetText(const QString& text) = 0;
    virtual void Show() = 0;
    // Lets the window paint once before the work starts.
    virtual void ProcessMessages() = 0;
    virtual void SetPosition(int position) = 0;
    virtual void Hide() = 0;
};

// Shows nothing (batch use, benchmarks).
class SilentProgress final : public ProgressReport {
public:
    void SetText(const QString&) override {}
    void Show() override {}
    void ProcessMessages() override {}
    void SetPosition(int) override {}
    void Hide() override {}
};

// A wait on a helper that the user may stop, as the window side shows it: for its life
// the program takes nothing but the progress window's "Прервать", which calls the stop
// given (the other windows disabled, every command held).
class HeldWait {
public:
    virtual ~HeldWait() = default;
    // What the event loop handles meanwhile.
    virtual QEventLoop::ProcessEventsFlags Flags() const = 0;
};

// How the window side makes one (none set: no window, nothing held but the user's input).
using HeldWaitMaker = std::function<std::unique_ptr<HeldWait>(const QString& Text, std::function<void()> Stop)>;
void SetHeldWaitMaker(HeldWaitMaker Maker);
// A hold for a wait of Text, or none when no maker is set.
std::unique_ptr<HeldWait> MakeHeldWait(const QString& Text, std::function<void()> Stop);

} // namespace druvik
