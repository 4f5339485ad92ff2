/*
 * Keeps one maker of held waits for the whole program; MakeHeldWait calls it, and returns nullptr
 * until SetHeldWaitMaker has set one.
 */
#include "image/Progress.h"

namespace druvik {

namespace {
HeldWaitMaker& Maker()
{
    // A function-local static is built on first use, so setting or asking works in any order at
    // startup.
    static HeldWaitMaker maker;
    return maker;
}
} // namespace

void SetHeldWaitMaker(HeldWaitMaker Maker_) { Maker() = std::move(Maker_); }

std::unique_ptr<HeldWait> MakeHeldWait(const QString& Text, std::function<void()> Stop)
{
    if (!Maker())
        return nullptr;
    return Maker()(Text, std::move(Stop));
}

} // namespace druvik
