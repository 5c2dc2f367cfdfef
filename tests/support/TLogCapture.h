// The log of a test process, read back: the first capture binds the process's log to a temporary
// folder (unless it is open already) with every level written; each capture sees the lines written
// after its construction or its last Reset.
#pragma once

#include <string>
#include <vector>

namespace cv::test {

class TLogCapture {
public:
    TLogCapture();
    void Reset();

    // The new text as written (time stamps, CR LF).
    std::string Text() const;
    // The new lines with their time stamps cut off ("[LEVEL]\ttext\r\n" each).
    std::string LinesWithoutTime() const;
    // The new lines' texts (after the tab) at a level ("INFO", "ERROR", ...).
    std::vector<std::string> Lines(const std::string& level) const;

private:
    std::size_t FStart = 0;
};

} // namespace cv::test
