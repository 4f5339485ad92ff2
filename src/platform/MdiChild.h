#pragma once
// A child window of the multiple-document frame. The frame tells it when it becomes
// the active child and when another child takes that place; focus moving to another
// top-level window (a dialog, the calculator) does not deactivate it. Closing is the
// child's own close event.
namespace druvik {

class MdiChild {
public:
    virtual ~MdiChild() = default;
    virtual void FormActivate() = 0;
    virtual void FormDeactivate() = 0;
};

} // namespace druvik
