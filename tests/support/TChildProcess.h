// A program started by a test, with its standard input and output on pipes. It inherits the test's
// environment (so a TTempProfile applies). The destructor kills a child that is still running.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace cv::test {

class TChildProcess {
public:
    explicit TChildProcess(const std::vector<std::string>& argv);
    ~TChildProcess();
    TChildProcess(const TChildProcess&) = delete;
    TChildProcess& operator=(const TChildProcess&) = delete;

    pid_t Pid() const { return FPid; }
    // The next line of the child's output without its line end; nothing at end of output or when
    // the timeout passed first.
    std::optional<std::string> ReadLine(std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // Writes all of text to the child's standard input; false when the pipe refused it.
    bool Write(const std::string& text);
    void CloseStdin();
    void Signal(int signal);
    // The exit code, or 128 + the signal number for a child ended by a signal; nothing when it is
    // still running after the timeout.
    std::optional<int> Wait(std::chrono::milliseconds timeout = std::chrono::seconds(30));

private:
    pid_t FPid = -1;
    int FStdin = -1;
    int FStdout = -1;
    std::string FBuffered;
    std::optional<int> FExit;
};

// Polls pred until it holds; false when the timeout passed first.
bool WaitFor(const std::function<bool()>& pred, std::chrono::milliseconds timeout = std::chrono::seconds(30));

} // namespace cv::test
