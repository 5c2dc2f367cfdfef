/*
 * Starts cvdemo-server from the build's binary folder as a child process and reads its standard
 * output line by line. The constructor needs the first line to be the listening announcement, and
 * takes the base URL and the port from it. Every later line goes to WaitForLogLine, which keeps
 * the lines it skipped so that a later wait can still find them. RunProgram instead runs a program
 * to its end and collects all of its output.
 */
#include "DemoServerProcess.h"

#include <algorithm>
#include <regex>
#include <stdexcept>

namespace cv::test {

namespace {

std::vector<std::string> WithProgram(const std::vector<std::string>& args) {
    std::vector<std::string> argv{DemoServerProgram().string()};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

} // namespace

std::filesystem::path DemoServerProgram() {
    return std::filesystem::path(CV_BIN_DIR) / "cvdemo-server";
}

TDemoServer::TDemoServer(const std::vector<std::string>& args) : FProcess(WithProgram(args)) {
    static const std::regex announcement(R"(listening on (https?://[^ ]+:(\d+)/))");
    const std::optional<std::string> first = FProcess.ReadLine();
    std::smatch match;
    if (!first || !std::regex_match(*first, match, announcement))
        throw std::runtime_error("cvdemo-server did not announce its port: " + first.value_or("(nothing)"));
    FBaseUrl = match[1];
    FPort = std::stoi(match[2]);
}

bool TDemoServer::WaitForLogLine(const std::string& line, std::chrono::milliseconds timeout) {
    // A line stashed by an earlier wait counts only once: it is erased, so two waits for the same
    // text need two such lines.
    if (const auto seen = std::find(FUnmatched.begin(), FUnmatched.end(), line); seen != FUnmatched.end()) {
        FUnmatched.erase(seen);
        return true;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // The remaining time is recomputed on each pass, so all the reads together stay within one
        // timeout; less than a millisecond left truncates to zero and ends the wait.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        const std::optional<std::string> next = FProcess.ReadLine(left);
        if (!next)
            return false;
        if (*next == line)
            return true;
        FUnmatched.push_back(*next);
    }
}

TProgramResult RunProgram(const std::vector<std::string>& argv) {
    TChildProcess process(argv);
    process.CloseStdin();
    TProgramResult result;
    // Each line gets its newline back, including a last line that had none.
    while (const std::optional<std::string> line = process.ReadLine())
        result.Output += *line + "\n";
    const std::optional<int> code = process.Wait();
    if (!code)
        throw std::runtime_error(argv.front() + " did not end");
    result.ExitCode = *code;
    return result;
}

} // namespace cv::test
