// Time as the updater sees it. Implementations: the Qt clock in ui/, a fake clock in tests.
#pragma once

#include "core/uDateTime.h"

#include <cstdint>

namespace cv {

class IClock {
public:
    virtual ~IClock() = default;
    // Local wall-clock time. Any thread.
    virtual TDateTime Now() const = 0;
    // Milliseconds since the machine started (GetTickCount). Any thread.
    virtual std::uint64_t TickCount() const = 0;
};

} // namespace cv
