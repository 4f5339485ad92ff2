#pragma once
// What a picture operation tells the user while it runs: the window side shows
// the progress window, tests record the calls.
#include <QString>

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

} // namespace druvik
