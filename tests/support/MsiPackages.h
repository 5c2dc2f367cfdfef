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
inline const std::string Sample21Code = "{6A1E2C40-0B7D-4C3A-9F51-3D2B8E7A0210}";
// Another product whose name is "Calvarin Sample" too.
inline const std::string NeighbourUpgradeCode = "{B7C3E1D4-6F2A-4B8E-9D05-1A2B3C4D5EAA}";
inline const std::string NeighbourCode = "{B7C3E1D4-6F2A-4B8E-9D05-1A2B3C4D5E00}";

// data/<name>.wxs built into a folder that lives as long as the test program.
std::filesystem::path Package(const std::string& name);

std::filesystem::path CvMsiExecPath();
// Runs cvmsiexec with args and returns msiexec's exit code (mapped back from the 8-bit status).
int RunCvMsiExec(const std::vector<std::string>& args);

struct TMsiExecRun {
    int Code = -1;  // msiexec's code, mapped back from the 8-bit status; -1 after a signal
    int Signal = 0; // the signal that ended the program, 0 when it exited
    std::string Stderr;
};
// Runs cvmsiexec with args, after prefix when given (a program that starts it, such as setpriv),
// with nothing on its standard input and its standard error kept.
TMsiExecRun RunCvMsiExecFully(const std::vector<std::string>& args,
                              const std::vector<std::string>& prefix = {});

} // namespace cv::test
