// The autostart entry as an XDG autostart desktop entry:
// $XDG_CONFIG_HOME/autostart/CVUpdater.desktop (XDG_CONFIG_HOME defaults to ~/.config), looked up
// anew by every call so that it follows the environment.
#pragma once

#include "platform/IAutostart.h"

#include <filesystem>

namespace cv {

class TXdgAutostart : public IAutostart {
public:
    bool Exists() override;
    void Set(const std::string& executablePath) override;
    void Remove() override;

    std::filesystem::path EntryPath() const;
    // The Exec= value that starts path with no arguments, quoted and escaped as desktop entries
    // demand.
    static std::string ExecValue(const std::string& path);
};

} // namespace cv
