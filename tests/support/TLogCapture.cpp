/*
 * Reads back the process's log from a remembered byte offset. Bind opens the log once per process,
 * pointing the application paths into a temporary folder only when no log path is set yet; each
 * later call only lowers the threshold to DEBUG. Each capture stores the file's size at
 * construction or Reset, and Text returns whatever follows that offset. The line readers split
 * that text and rely on a fixed 24-character time stamp before the "[LEVEL]" marker.
 */
#include "support/TLogCapture.h"

#include "core/uLogger.h"
#include "core/uPaths.h"
#include "support/TTempProfile.h"

#include <filesystem>
#include <sstream>

namespace cv::test {

// The static folder and path are initialised once per process, so the log stays at the first bound
// path even after a fixture calls InitAppPaths again.
const std::string& TLogCapture::Bind() {
    static TTempDir folder;
    static const std::string path = [] {
        if (AppPaths().LogFilePath.empty())
            InitAppPaths(folder.Path().string(), folder.Path().string());
        std::filesystem::create_directories(AppPaths().DataFolder);
        std::string bound = AppPaths().LogFilePath;
        Logger(); // opens the log at that path, for the rest of the process
        return bound;
    }();
    Logger().SetThreshold(llDebug);
    return path;
}

namespace {

const std::string& LogPath() {
    return TLogCapture::Bind();
}

} // namespace

TLogCapture::TLogCapture() {
    Reset();
}

void TLogCapture::Reset() {
    std::error_code error;
    // A missing log file counts as size 0, so a capture made before anything is written sees every
    // line.
    const auto size = std::filesystem::file_size(LogPath(), error);
    FStart = error ? 0 : static_cast<std::size_t>(size);
}

std::string TLogCapture::Text() const {
    const std::string all = ReadFileText(LogPath());
    // When the file is shorter than the stored offset, the result is empty rather than a throw
    // from substr.
    return all.size() > FStart ? all.substr(FStart) : std::string();
}

std::string TLogCapture::LinesWithoutTime() const {
    std::istringstream in(Text());
    std::string line;
    std::string result;
    while (std::getline(in, line)) {
        // "yyyy-mm-dd hh:nn:ss.zzz " comes first.
        result += (line.size() > 24 ? line.substr(24) : line) + "\n";
    }
    return result;
}

std::vector<std::string> TLogCapture::Lines(const std::string& level) const {
    std::istringstream in(Text());
    std::string line;
    std::vector<std::string> result;
    const std::string marker = "[" + level + "]\t";
    while (std::getline(in, line)) {
        const auto at = line.find(marker);
        // A line counts only when its marker starts right after the time stamp, so the same text
        // inside a message is not matched; for "INFO" the marker is 7 characters long, so the text
        // starts at index 31.
        if (at == std::string::npos || at != 24)
            continue;
        std::string text = line.substr(at + marker.size());
        if (!text.empty() && text.back() == '\r')
            text.pop_back();
        result.push_back(text);
    }
    return result;
}

std::vector<std::string> TLogCapture::Lines() const {
    std::istringstream in(Text());
    std::string line;
    std::vector<std::string> result;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Cuts everything before the first " [", then turns the first tab into a space, giving
        // "[LEVEL] text".
        if (const auto level = line.find(" ["); level != std::string::npos)
            line = line.substr(level + 1);
        if (const auto tab = line.find('\t'); tab != std::string::npos)
            line[tab] = ' ';
        result.push_back(line);
    }
    return result;
}

} // namespace cv::test
