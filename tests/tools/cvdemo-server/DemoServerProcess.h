// The real cvdemo-server started on a free port for a test, stopped with it.
#pragma once

#include "support/TChildProcess.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace cv::test {

std::filesystem::path DemoServerProgram();

class TDemoServer {
public:
    // Starts cvdemo-server with args and waits until it has announced where it listens.
    explicit TDemoServer(const std::vector<std::string>& args);

    TChildProcess& Process() { return FProcess; }
    int Port() const { return FPort; }
    const std::string& BaseUrl() const { return FBaseUrl; } // ends in "/"

    // Waits for a request log line equal to line, whatever the order of the lines; false when it did
    // not come within timeout.
    bool WaitForLogLine(const std::string& line,
                        std::chrono::milliseconds timeout = std::chrono::seconds(30));

private:
    TChildProcess FProcess;
    int FPort = 0;
    std::string FBaseUrl;
    // Lines read while waiting for another: requests served by different threads may log in any order.
    std::vector<std::string> FUnmatched;
};

// Runs a program to its end; its standard output, and the exit code.
struct TProgramResult {
    int ExitCode = -1;
    std::string Output;
};
TProgramResult RunProgram(const std::vector<std::string>& argv);

} // namespace cv::test
