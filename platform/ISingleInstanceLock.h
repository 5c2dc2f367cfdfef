// The named lock that keeps the updater to one instance per logon session. The lock is owned from a
// successful Acquire until Release or the destruction of the object, and it ends with the process
// whatever way the process ends. Owned and used by the UI thread.
#pragma once

#include <string>

namespace cv {

class ISingleInstanceLock {
public:
    virtual ~ISingleInstanceLock() = default;
    // Takes the lock of that name. False when another holder (in this or another process) owns it,
    // or when it cannot be created; the caller cannot tell the two apart and need not.
    virtual bool Acquire(const std::string& name) = 0;
    // Gives the lock up; nothing when it is not held.
    virtual void Release() = 0;
    virtual bool Held() const = 0;
};

} // namespace cv
