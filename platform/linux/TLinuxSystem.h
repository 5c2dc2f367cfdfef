// Facts about the machine and the running process, from Linux: /proc, the XDG folders, getifaddrs,
// uname and the version note of our ELF executables. Any thread.
#pragma once

#include "platform/ISystem.h"

namespace cv {

class TLinuxSystem : public ISystem {
public:
    // /proc/self/exe resolved; empty when it cannot be read.
    std::string ExecutablePath() const override;
    // $XDG_DATA_HOME when set and absolute, else $HOME/.local/share.
    std::string LocalAppDataFolder() const override;
    bool IsConnected() const override;
    // The kernel's major version number; 0 when uname fails.
    int OSMajorVersion() const override;
    bool Is64Bit() const override;
    // Reads the note "Calvarin", type 1, four 16-bit parts, from the ELF file at path.
    std::optional<std::string> FileVersionText(const std::string& path) const override;
};

} // namespace cv
