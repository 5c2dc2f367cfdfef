// A single-shot-or-repeating timer that fires on the user-interface thread, with the semantics of a
// classic component timer: it fires every Interval milliseconds while enabled; changing the interval
// of an enabled timer starts the period anew. An interval of 0 never fires.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace cv {

class ITimer {
public:
    virtual ~ITimer() = default;
    virtual void SetInterval(std::uint32_t ms) = 0;
    virtual std::uint32_t Interval() const = 0;
    virtual void SetEnabled(bool enabled) = 0;
    virtual bool Enabled() const = 0;
    virtual void SetOnTimer(std::function<void()> handler) = 0;
};

class ITimerFactory {
public:
    virtual ~ITimerFactory() = default;
    // UI thread only.
    virtual std::unique_ptr<ITimer> CreateTimer() = 0;
};

} // namespace cv
