// The test packages of data/, built with wixl when a test first asks for one, and the real
// cvmsiexec.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace cv::test {

// The codes fixed in data/*.wxs.
inline const std::string SampleUpgradeCode = "{6A1E2C40-0B7D-4C3A-9F51-3D2B8E7A00AA}";
inline const std::string Sample09Code = "{6A1E2C40-0B7D-4C3A-9F51-3D2B8E7A0090}";
inline const std::string Sample10Code = "{6A1E2C40-0B7D-4C3A-9F51-3D2B8E7A0100}";
inline const std::string Sample20Code = "{6A1E2C40-0B7D-4C3A-9F51-3D2B8E7A0200}";
inline const std::string OtherUpgradeCode = "{0C3F9B22-5E61-47D8-A2B4-7F90C1D2E3AA}";
inline const std::string OtherCode = "{0C3F9B22-5E61-47D8-A2B4-7F90C1D2E300}";

// data/<name>.wxs built into a folder that lives as long as the test program.
std::filesystem::path Package(const std::string& name);

std::filesystem::path CvMsiExecPath();
// Runs cvmsiexec with args and returns msiexec's exit code (mapped back from the 8-bit status).
int RunCvMsiExec(const std::vector<std::string>& args);

} // namespace cv::test
