/*
 * Starts a program with pipes on its standard input and output, and lets a test talk to it line by
 * line and wait for its end. The constructor spawns the program, closes the child's pipe ends in
 * the parent, and keeps the parent's write end of stdin and read end of stdout. ReadLine keeps
 * output between calls in FBuffered. Wait caches the exit in FExit, which Signal and the
 * destructor check so that a reaped pid is not signalled or reaped again.
 */
#include "support/TChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

extern char** environ;

namespace cv::test {

TChildProcess::TChildProcess(const std::vector<std::string>& argv) {
    int in[2];
    int out[2];
    // O_CLOEXEC keeps the pipes out of spawned programs; dup2 in the child clears the flag on fds
    // 0 and 1, so only those copies reach the child.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    const int error = posix_spawn(&FPid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // Without these closes, reads would never see end of file after the child exits, and the child
    // would never see end of input after CloseStdin.
    close(in[0]);
    close(out[1]);
    FStdin = in[1];
    FStdout = out[0];
    if (error != 0) {
        close(FStdin);
        close(FStdout);
        throw std::runtime_error("cannot start " + argv[0]);
    }
}

TChildProcess::~TChildProcess() {
    // A child not yet reaped by Wait is killed and reaped, so no zombie is left. CloseStdin does
    // nothing when stdin is already closed.
    if (!FExit) {
        kill(FPid, SIGKILL);
        int status = 0;
        waitpid(FPid, &status, 0);
    }
    CloseStdin();
    close(FStdout);
}

std::optional<std::string> TChildProcess::ReadLine(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // A line already buffered is returned without waiting; the rest stays for the next call.
        const auto end = FBuffered.find('\n');
        if (end != std::string::npos) {
            std::string line = FBuffered.substr(0, end);
            FBuffered.erase(0, end + 1);
            return line;
        }
        // The time left is recomputed each round, so one call waits no longer than its timeout in
        // total.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return std::nullopt;
        pollfd fd{FStdout, POLLIN, 0};
        // A poll timeout or interruption loops back to the deadline check.
        if (poll(&fd, 1, static_cast<int>(left.count())) <= 0)
            continue;
        char chunk[512];
        const ssize_t got = read(FStdout, chunk, sizeof chunk);
        // Zero means the child closed its output. A trailing partial line then stays in FBuffered
        // and is not returned.
        if (got <= 0)
            return std::nullopt;
        FBuffered.append(chunk, static_cast<std::size_t>(got));
    }
}

bool TChildProcess::Write(const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = write(FStdin, text.data() + done, text.size() - done);
        // A short write continues from done; an error, such as the child having closed its end,
        // returns false.
        if (wrote <= 0)
            return false;
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

void TChildProcess::CloseStdin() {
    if (FStdin >= 0)
        close(FStdin);
    FStdin = -1;
}

void TChildProcess::Signal(int signal) {
    if (!FExit)
        kill(FPid, signal);
}

std::optional<int> TChildProcess::Wait(std::chrono::milliseconds timeout) {
    if (FExit)
        return FExit;
    const bool ended = WaitFor(
        [&] {
            int status = 0;
            if (waitpid(FPid, &status, WNOHANG) != FPid)
                return false;
            // An exit code for a normal exit, 128 plus the signal otherwise: SIGKILL (9) gives
            // 137.
            FExit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return true;
        },
        timeout);
    // On a timeout the child keeps running, and a later Wait can still reap it.
    return ended ? FExit : std::nullopt;
}

bool WaitFor(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        // Polls every 10 ms, so the deadline may be overshot by about one sleep plus pred's own
        // time.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

} // namespace cv::test
