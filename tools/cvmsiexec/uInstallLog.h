// The installation log of /l: one readable line per step, each written through at once so that a
// crash keeps what happened so far. Without a log file every line is dropped.
#pragma once

#include <fstream>
#include <string>

namespace cv {

class TInstallLog {
public:
    TInstallLog() = default;
    // Opens the file, appending or emptying it; false when it cannot be written.
    bool Open(const std::string& path, bool append);
    void Line(const std::string& text);
    // The lines that open and close one run of the installer.
    void Started(const std::string& commandLine);
    void Stopped(int exitCode);
    // False once a line could not be written (a full disk, /dev/full); true without a log file.
    bool Good() const { return !FFile.is_open() || FFile.good(); }

private:
    std::ofstream FFile;
};

// The local time as "yyyy-mm-dd hh:mm:ss", or with dateOnly as "yyyymmdd".
std::string LocalTimeText(bool dateOnly = false);

} // namespace cv
