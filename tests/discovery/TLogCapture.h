// The process's log for discovery tests: bound once to a temporary data folder at DEBUG level; a
// capture sees the lines written after it was made, without their time stamps.
#pragma once

#include "core/uLogger.h"
#include "core/uPaths.h"
#include "support/TTempProfile.h"

#include <filesystem>
#include <string>
#include <vector>

namespace cv::test {

class TLogCapture {
public:
    TLogCapture() : FPath(Bind()) {
        FStart = std::filesystem::exists(FPath) ? std::filesystem::file_size(FPath) : 0;
    }

    // Binds the log before anything writes to it (fixtures call this in SetUp) and returns its file.
    static const std::string& Bind() {
        // Tests may point the paths elsewhere later; the log stays bound to its first file.
        static const std::string logPath = [] {
            static TTempDir dir; // lives until the process ends, like the log itself
            InitAppPaths((dir.Path() / "bin").string(), (dir.Path() / "data").string());
            std::filesystem::create_directories(AppPaths().DataFolder);
            Logger();
            return AppPaths().LogFilePath;
        }();
        Logger().SetThreshold(llDebug);
        return logPath;
    }

    // "[LEVEL] text" per line written since the capture began.
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        if (!std::filesystem::exists(FPath))
            return lines;
        const std::string text = ReadFileText(FPath).substr(FStart);
        for (std::size_t pos = 0; pos < text.size();) {
            std::size_t end = text.find("\r\n", pos);
            if (end == std::string::npos)
                end = text.size();
            std::string line = text.substr(pos, end - pos);
            const std::size_t level = line.find(" [");
            if (level != std::string::npos)
                line = line.substr(level + 1);
            if (const std::size_t tab = line.find('\t'); tab != std::string::npos)
                line[tab] = ' ';
            lines.push_back(line);
            pos = end + 2;
        }
        return lines;
    }

private:
    std::string FPath;
    std::uintmax_t FStart = 0;
};

} // namespace cv::test
