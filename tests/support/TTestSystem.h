// The machine facts a test chooses: the executable's path, the data folder, the connection and the
// operating system's version.
#pragma once

#include "platform/ISystem.h"

#include <optional>
#include <string>

namespace cv::test {

class TTestSystem : public ISystem {
public:
    std::string ExecutablePath() const override { return Executable; }
    std::string LocalAppDataFolder() const override { return AppData; }
    bool IsConnected() const override { return Connected; }
    int OSMajorVersion() const override { return OSMajor; }
    bool Is64Bit() const override { return SixtyFourBit; }
    std::optional<std::string> FileVersionText(const std::string&) const override { return std::nullopt; }

    std::string Executable = "/opt/calvarin/bin/cvupdater";
    std::string AppData;
    bool Connected = true;
    int OSMajor = 6;
    bool SixtyFourBit = true;
};

} // namespace cv::test
