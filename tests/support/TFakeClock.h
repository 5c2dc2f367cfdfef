// A clock and timers that move only when the test advances them.
#pragma once

#include "core/IClock.h"
#include "core/ITimer.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace cv::test {

class TFakeTimer;

class TFakeClock : public IClock, public ITimerFactory {
public:
    explicit TFakeClock(TDateTime now = TDateTime::Encode(2026, 12, 1, 9, 0, 0),
                        std::uint64_t tickCount = 3'600'000);
    ~TFakeClock() override;

    TDateTime Now() const override { return FNow; }
    std::uint64_t TickCount() const override { return FTickCount; }
    std::unique_ptr<ITimer> CreateTimer() override;

    void SetNow(TDateTime now) { FNow = now; }
    void SetTickCount(std::uint64_t ticks) { FTickCount = ticks; }
    // Moves wall clock and tick count forward, firing each due timer at its moment, in order.
    void Advance(std::uint64_t ms);

    // The timers created by this clock that still exist.
    const std::vector<TFakeTimer*>& Timers() const { return FTimers; }

private:
    friend class TFakeTimer;
    void Forget(TFakeTimer* timer);
    TDateTime FNow;
    std::uint64_t FTickCount;
    std::vector<TFakeTimer*> FTimers;
};

class TFakeTimer : public ITimer {
public:
    explicit TFakeTimer(TFakeClock& clock) : FClock(&clock) {}
    ~TFakeTimer() override;
    void SetInterval(std::uint32_t ms) override;
    std::uint32_t Interval() const override { return FInterval; }
    void SetEnabled(bool enabled) override;
    bool Enabled() const override { return FEnabled; }
    void SetOnTimer(std::function<void()> handler) override { FHandler = std::move(handler); }

    // Tick count at which the timer fires next (meaningful while enabled with an interval).
    std::uint64_t DueAt() const { return FDueAt; }

private:
    friend class TFakeClock;
    void Restart();
    TFakeClock* FClock;
    std::uint32_t FInterval = 1000;
    bool FEnabled = false;
    std::uint64_t FDueAt = 0;
    std::function<void()> FHandler;
};

} // namespace cv::test
