// Facts about the machine and the running process.
#pragma once

#include <optional>
#include <string>

namespace cv {

class ISystem {
public:
    virtual ~ISystem() = default;
    // Full path of the running executable.
    virtual std::string ExecutablePath() const = 0;
    // The current user's local application-data folder, without trailing separator.
    virtual std::string LocalAppDataFolder() const = 0;
    // InternetGetConnectedState: some network interface other than loopback is up with an address.
    virtual bool IsConnected() const = 0;
    virtual int OSMajorVersion() const = 0;
    virtual bool Is64Bit() const = 0;
    // The four-part file version "major.minor.release.build" of a file; nothing for a file that
    // carries no version information or cannot be read.
    virtual std::optional<std::string> FileVersionText(const std::string& path) const = 0;
};

} // namespace cv
