/*
 * Writes TInstallLog's lines with a local time stamp and flushes after each one, so a line is on
 * disk before the next step starts. Started and Stopped frame one run with date and time banners;
 * every method does nothing when no file is open.
 */
#include "uInstallLog.h"

#include <ctime>

namespace cv {

std::string LocalTimeText(bool dateOnly) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r fills the caller's tm instead of shared storage.
    localtime_r(&now, &local);
    char text[32];
    // 32 bytes hold the 19 characters of the longer format and its terminator.
    std::strftime(text, sizeof text, dateOnly ? "%Y%m%d" : "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

bool TInstallLog::Open(const std::string& path, bool append) {
    FFile.open(path, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
    return FFile.is_open();
}

void TInstallLog::Line(const std::string& text) {
    if (!FFile.is_open())
        return;
    // substr(11) keeps the "hh:mm:ss" part of "yyyy-mm-dd hh:mm:ss".
    FFile << "cvmsiexec [" << LocalTimeText().substr(11) << "]: " << text << '\n';
    FFile.flush();
}

void TInstallLog::Started(const std::string& commandLine) {
    if (!FFile.is_open())
        return;
    FFile << "=== Verbose logging started: " << LocalTimeText() << " ===\n";
    // The command line is written as an ordinary time-stamped line after the banner.
    Line("Command line: " + commandLine);
}

void TInstallLog::Stopped(int exitCode) {
    if (!FFile.is_open())
        return;
    Line("Exit code: " + std::to_string(exitCode));
    FFile << "=== Verbose logging stopped: " << LocalTimeText() << " ===\n";
    FFile.flush();
}

} // namespace cv
