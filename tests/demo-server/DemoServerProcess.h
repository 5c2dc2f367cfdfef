// Runs the real cvdemo-server (or another program) as a child process for a test, with its standard
// output in a file, and stops it with the test.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace cv::test {

class TChildProcess {
public:
    // Starts program with args; standard output and error go to files in outputFolder.
    TChildProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                  const std::filesystem::path& outputFolder);
    ~TChildProcess();
    TChildProcess(const TChildProcess&) = delete;
    TChildProcess& operator=(const TChildProcess&) = delete;

    std::string Output() const;
    std::string Errors() const;
    void Signal(int signal) const;

    // The exit code once the process has ended by itself within timeout; nothing when it is still
    // running then. A process ended by a signal gives 128 + the signal's number.
    std::optional<int> WaitForExit(std::chrono::milliseconds timeout);

private:
    pid_t FPid = -1;
    std::optional<int> FExitCode;
    std::filesystem::path FOutputPath;
    std::filesystem::path FErrorPath;
};

// Runs a program to its end and gives its exit code; output goes into the given folder.
int RunProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
               const std::filesystem::path& outputFolder, std::string* output = nullptr);

// cvdemo-server started on a free port; waits until it has announced where it listens.
class TDemoServer {
public:
    TDemoServer(const std::vector<std::string>& args, const std::filesystem::path& outputFolder);

    TChildProcess& Process() { return FProcess; }
    int Port() const { return FPort; }
    const std::string& BaseUrl() const { return FBaseUrl; } // ends in "/"

private:
    TChildProcess FProcess;
    int FPort = 0;
    std::string FBaseUrl;
};

std::filesystem::path DemoServerProgram();

// Polls condition until it holds or timeout has passed; returns whether it holds.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

} // namespace cv::test
