/*
 * Simulates time for timers: the clock keeps a wall time and a tick count, and Advance moves both
 * to each due timer in turn before calling its handler. Timers register with the clock when
 * created and unregister when destroyed. The clock's destructor clears their back pointers, so a
 * timer that outlives the clock does nothing.
 */
#include "support/TFakeClock.h"

#include <algorithm>

namespace cv::test {

TFakeClock::TFakeClock(TDateTime now, std::uint64_t tickCount) : FNow(now), FTickCount(tickCount) {}

TFakeClock::~TFakeClock() {
    for (TFakeTimer* timer : FTimers)
        timer->FClock = nullptr;
}

std::unique_ptr<ITimer> TFakeClock::CreateTimer() {
    auto timer = std::make_unique<TFakeTimer>(*this);
    FTimers.push_back(timer.get());
    return timer;
}

void TFakeClock::Forget(TFakeTimer* timer) {
    std::erase(FTimers, timer);
}

void TFakeClock::Advance(std::uint64_t ms) {
    const std::uint64_t end = FTickCount + ms;
    for (;;) {
        TFakeTimer* next = nullptr;
        // Picks the earliest enabled timer due within the window. On a tie the timer found first
        // wins, since only a strictly earlier due time replaces it. An interval of 0 never fires.
        for (TFakeTimer* timer : FTimers)
            if (timer->FEnabled && timer->FInterval > 0 && timer->FDueAt <= end &&
                (!next || timer->FDueAt < next->FDueAt))
                next = timer;
        if (!next)
            break;
        FNow = FNow.AddMilliseconds(static_cast<std::int64_t>(next->FDueAt - FTickCount));
        FTickCount = next->FDueAt;
        // Rescheduled before the handler runs, so a handler that reprograms the timer wins. With
        // interval 1000, advancing 2500 fires at +1000 and +2000.
        next->FDueAt = FTickCount + next->FInterval;
        if (next->FHandler) {
            auto handler = next->FHandler; // the handler may destroy or reprogram the timer
            handler();
        }
    }
    // Then the rest of the window after the last firing is added.
    FNow = FNow.AddMilliseconds(static_cast<std::int64_t>(end - FTickCount));
    FTickCount = end;
}

TFakeTimer::~TFakeTimer() {
    if (FClock)
        FClock->Forget(this);
}

void TFakeTimer::Restart() {
    if (FClock)
        FDueAt = FClock->TickCount() + FInterval;
}

void TFakeTimer::SetInterval(std::uint32_t ms) {
    FInterval = ms;
    if (FEnabled)
        Restart();
}

void TFakeTimer::SetEnabled(bool enabled) {
    if (enabled && !FEnabled)
        Restart();
    FEnabled = enabled;
}

} // namespace cv::test
