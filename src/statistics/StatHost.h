#pragma once
// What a statistics window needs of the main window that holds it. The main
// window implements it; tests replace it.

namespace druvik {

class TStatForm;

class StatHost {
public:
    virtual ~StatHost() = default;
    // The window became the active child (true) or stopped being it (false).
    virtual void SetSttActive(bool active) = 0;
    // The window is closing: a reference to it as the target of manual measurements goes.
    virtual void StatFormClosing(TStatForm* form) = 0;
    // The chart law (0 "Авто", 1..4 a law, -1 none selected) and the chart options.
    virtual int RasprLaw() const = 0;
    virtual void SetRasprLaw(int law) = 0;
    virtual bool ChartBars() const = 0;
    virtual bool ChartCurves() const = 0;
};

} // namespace druvik
