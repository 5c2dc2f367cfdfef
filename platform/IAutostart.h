// The autostart entry: the updater starts at log-on while it exists. It names the executable by its
// full path. UI thread. Errors: std::runtime_error with the system's reason.
#pragma once

#include <string>

namespace cv {

class IAutostart {
public:
    virtual ~IAutostart() = default;
    virtual bool Exists() = 0;
    // Creates or replaces the entry so that it starts executablePath.
    virtual void Set(const std::string& executablePath) = 0;
    // Removes the entry; an absent entry is no error.
    virtual void Remove() = 0;
};

} // namespace cv
