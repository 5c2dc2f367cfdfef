/*
 * Starts test programs with posix_spawn, with stdin on /dev/null and stdout and stderr in per-run
 * files that the test can read at any time. The exit code is collected by polling waitpid without
 * blocking. Once it is stored, Signal and the destructor leave the process alone; otherwise the
 * destructor kills and reaps the child. TDemoServer builds on this: it starts cvdemo-server and
 * polls its output until the first line announces the URL and port.
 */
#include "DemoServerProcess.h"

#include "support/TTempProfile.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace cv::test {

namespace fs = std::filesystem;

namespace {

// Makes file names unique per run; for example the second start of cvdemo-server writes
// cvdemo-server-2.out and .err.
int Counter = 0;

} // namespace

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

TChildProcess::TChildProcess(const fs::path& program, const std::vector<std::string>& args,
                             const fs::path& outputFolder) {
    const std::string stem = program.filename().string() + "-" + std::to_string(++Counter);
    FOutputPath = outputFolder / (stem + ".out");
    FErrorPath = outputFolder / (stem + ".err");

    std::vector<std::string> argv{program.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    // The pointers refer into argv, which lives until the spawn returns. The trailing nullptr ends
    // the argument list as exec expects.
    for (std::string& arg : argv)
        pointers.push_back(arg.data());
    pointers.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A child that reads stdin sees end of file at once instead of waiting on the test's terminal.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, FOutputPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, FErrorPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // posix_spawn returns an error number rather than setting errno, and it does not search PATH,
    // so program must be a usable path.
    const int error = posix_spawn(&FPid, pointers[0], &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        throw std::runtime_error("cannot start " + program.string());
}

TChildProcess::~TChildProcess() {
    // Only a child not yet reaped is killed; the waitpid afterwards reaps it so no zombie stays
    // behind.
    if (!FExitCode) {
        kill(FPid, SIGKILL);
        int status = 0;
        waitpid(FPid, &status, 0);
    }
}

std::string TChildProcess::Output() const {
    return fs::exists(FOutputPath) ? ReadFileText(FOutputPath) : std::string();
}

std::string TChildProcess::Errors() const {
    return fs::exists(FErrorPath) ? ReadFileText(FErrorPath) : std::string();
}

void TChildProcess::Signal(int signal) const {
    // Once reaped, the pid could belong to another process, so no signal is sent.
    if (!FExitCode)
        kill(FPid, signal);
}

std::optional<int> TChildProcess::WaitForExit(std::chrono::milliseconds timeout) {
    WaitUntil(
        [this] {
            if (FExitCode)
                return true;
            int status = 0;
            // With WNOHANG, waitpid returns 0 while the child still runs.
            if (waitpid(FPid, &status, WNOHANG) != FPid)
                return false;
            // A child killed by SIGKILL (9) gives 137.
            FExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return true;
        },
        timeout);
    return FExitCode;
}

int RunProgram(const fs::path& program, const std::vector<std::string>& args, const fs::path& outputFolder,
               std::string* output) {
    TChildProcess process(program, args, outputFolder);
    const std::optional<int> code = process.WaitForExit(std::chrono::seconds(60));
    // The output is taken even on timeout, so the caller can inspect it; the destructor then kills
    // the child.
    if (output)
        *output = process.Output();
    if (!code)
        throw std::runtime_error(program.string() + " did not end");
    return *code;
}

fs::path DemoServerProgram() {
    return fs::path(CV_BIN_DIR) / "cvdemo-server";
}

TDemoServer::TDemoServer(const std::vector<std::string>& args, const fs::path& outputFolder)
    : FProcess(DemoServerProgram(), args, outputFolder) {
    static const std::regex announcement(R"(^listening on (https?://[^ \n]+:(\d+)/)\n)");
    std::smatch match;
    std::string output;
    const bool announced = WaitUntil(
        [&] {
            output = FProcess.Output();
            return std::regex_search(output, match, announcement);
        },
        std::chrono::seconds(30));
    if (!announced)
        throw std::runtime_error("cvdemo-server did not announce its port: " + output + FProcess.Errors());
    FBaseUrl = match[1];
    FPort = std::stoi(match[2]);
}

} // namespace cv::test
