// The log of a test process, read back: the first capture binds the process's log to a temporary
// folder (unless it is open already); every capture lowers the threshold to DEBUG and sees the lines
// written after its construction or its last Reset.
#pragma once

#include <string>
#include <vector>

namespace cv::test {

class TLogCapture {
public:
    TLogCapture();
    void Reset();

    // Binds the process's log before anything writes to it and returns its file (fixtures that
    // point the application paths elsewhere call this first).
    static const std::string& Bind();

    // The new text as written (time stamps, CR LF).
    std::string Text() const;
    // The new lines with their time stamps cut off ("[LEVEL]\ttext\r\n" each).
    std::string LinesWithoutTime() const;
    // The new lines' texts (after the tab) at a level ("INFO", "ERROR", ...).
    std::vector<std::string> Lines(const std::string& level) const;
    // Every new line as "[LEVEL] text".
    std::vector<std::string> Lines() const;

private:
    std::size_t FStart = 0;
};

} // namespace cv::test
