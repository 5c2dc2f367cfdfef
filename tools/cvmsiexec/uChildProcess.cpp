/*
 * Runs a function or an external program in a forked child and collects its result over pipes, so
 * that a crash or a hang there cannot end the installer. RunInChild forks, points the child's
 * standard input at /dev/null and its standard output and error at the write ends of two pipes.
 * The parent then polls both read ends until each reports end of file or the time limit passes,
 * and kills the child on a timeout. Standard output piles up whole in the outcome, while standard
 * error is cut into lines for the diagnostic sink as it arrives. RunProgram builds argv before
 * forking and lets the child's body exec the program.
 */
#include "uChildProcess.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace cv {
namespace {

// One end of a pipe, closed with the object.
class TFd {
public:
    TFd() = default;
    ~TFd() { Close(); }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int Get() const { return FFd; }
    void Close() { Reset(-1); }
    // Closes any descriptor held before taking fd, so one object never holds two; -1 stands for
    // none.
    void Reset(int fd) {
        if (FFd >= 0)
            close(FFd);
        FFd = fd;
    }

private:
    int FFd = -1;
};

// Both ends of a pipe, closed with the object unless closed before.
struct TPipe {
    TPipe() {
        int ends[2];
        // O_CLOEXEC keeps these pipe ends out of programs the child execs. The copies dup2 makes
        // on descriptors 0 to 2 do not carry the flag, so the redirected output survives exec.
        if (pipe2(ends, O_CLOEXEC) != 0)
            throw std::runtime_error(std::string("Cannot make a pipe: ") + std::strerror(errno));
        Read.Reset(ends[0]);
        Write.Reset(ends[1]);
    }
    TFd Read, Write;
};

// Loops because write may take only part of the text. EINTR retries; any other failure or a
// zero-length write gives up quietly, since the child has nowhere left to report it.
void WriteAll(int fd, const std::string& text) {
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += static_cast<std::size_t>(n);
    }
}

// Hands each complete line of pending to onLine and keeps the rest.
void TakeLines(std::string& pending, const std::function<void(const std::string&)>& onLine, bool all) {
    for (std::size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
        // Empty lines are dropped: "a\n\nb\n" reaches onLine as "a" and "b".
        if (end > 0)
            onLine(pending.substr(0, end));
        pending.erase(0, end + 1);
    }
    // With all, a tail without a newline is handed on too. This is used once the child has ended,
    // so its last unterminated line is not lost.
    if (all && !pending.empty()) {
        onLine(pending);
        pending.clear();
    }
}

} // namespace

// TimedOut is checked first: a child killed at the time limit also has a SIGKILL status, which
// would otherwise read as a crash.
std::string TChildOutcome::Failure() const {
    if (TimedOut)
        return "it was still running after the time limit";
    // strsignal gives the signal's readable name, for example for SIGSEGV.
    if (WIFSIGNALED(Status))
        return std::string("it crashed (") + strsignal(WTERMSIG(Status)) + ")";
    if (!WIFEXITED(Status))
        return "it ended in an unknown way";
    if (WEXITSTATUS(Status) != 0)
        return "it ended with exit status " + std::to_string(WEXITSTATUS(Status));
    return {};
}

TChildOutcome RunInChild(const std::function<std::string()>& body, const TLineSink& onDiagnostic,
                         std::chrono::milliseconds timeLimit) {
    TPipe out, err;
    const pid_t child = fork();
    if (child < 0)
        throw std::runtime_error(std::string("Cannot start a process: ") + std::strerror(errno));
    if (child == 0) {
        const int input = open("/dev/null", O_RDONLY | O_CLOEXEC);
        // If any redirection fails, the child ends with 127 without running body, and the parent
        // reports "it ended with exit status 127".
        if (input < 0 || dup2(input, STDIN_FILENO) < 0 || dup2(out.Write.Get(), STDOUT_FILENO) < 0 ||
            dup2(err.Write.Get(), STDERR_FILENO) < 0)
            _exit(127);
        // For RunProgram, body never returns, because it either execs or exits itself.
        WriteAll(STDOUT_FILENO, body());
        // Without running this process's exit handlers: they belong to the installer.
        _exit(0);
    }
    // The parent must drop its copies of the write ends. Otherwise read would never see end of
    // file, and the loop would always run until the time limit.
    out.Write.Close();
    err.Write.Close();

    TChildOutcome outcome;
    std::string diagnostics;
    // One deadline covers the whole run rather than each poll, so a child that keeps trickling
    // output still ends at timeLimit.
    const auto deadline = std::chrono::steady_clock::now() + timeLimit;
    pollfd fds[2] = {{out.Read.Get(), POLLIN, 0}, {err.Read.Get(), POLLIN, 0}};
    std::string* sinks[2] = {&outcome.Output, &diagnostics};
    // Runs until both pipes have reported end of file or an error; a descriptor set to -1 is
    // finished.
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // The remaining time is recomputed on every pass; once it reaches zero the loop stops
        // without reading further.
        if (left.count() <= 0) {
            outcome.TimedOut = true;
            break;
        }
        // poll waits at most the time left, so a silent child still wakes the loop at the
        // deadline.
        const int ready = poll(fds, 2, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        // On any other poll error the loop stops; waitpid below then blocks until the child ends
        // on its own.
        if (ready < 0)
            break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            // Zero bytes is end of file; a read error other than EINTR is treated the same way.
            if (n <= 0) {
                fds[i].fd = -1; // poll skips negative descriptors; the TFd closes it
                continue;
            }
            sinks[i]->append(buffer, static_cast<std::size_t>(n));
            // Only standard error is split as it arrives, so diagnostics reach the log while the
            // child still runs; standard output is kept whole for the caller.
            if (i == 1)
                TakeLines(diagnostics, onDiagnostic, false);
        }
    }
    // The child is killed only on a timeout; waitpid then reaps it in every case, so no zombie is
    // left.
    if (outcome.TimedOut)
        kill(child, SIGKILL);
    // Retries after EINTR until the status is collected.
    while (waitpid(child, &outcome.Status, 0) < 0 && errno == EINTR) {
    }
    // Delivers a last line that had no newline.
    TakeLines(diagnostics, onDiagnostic, true);
    return outcome;
}

TChildOutcome RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const TLineSink& onDiagnostic, std::chrono::milliseconds timeLimit) {
    // Made before the fork: the child only calls exec.
    std::vector<std::string> all = args;
    // The program name becomes argv[0], as execvp expects, and execvp searches PATH for it.
    all.insert(all.begin(), program);
    std::vector<char*> argv;
    // The pointers refer into all, which lives until RunInChild returns; the forked child sees the
    // same memory, so it needs no allocation before exec.
    for (std::string& arg : all)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    return RunInChild(
        [&] {
            // execvp returns only on failure. The message then goes down the standard error pipe
            // to onDiagnostic, and the exit status 127 shows up in Failure.
            execvp(argv[0], argv.data());
            WriteAll(STDERR_FILENO, "cannot run " + program + ": " + std::strerror(errno) + "\n");
            _exit(127);
            // Never reached; it only gives the lambda the std::string return type that RunInChild
            // needs.
            return std::string();
        },
        onDiagnostic, timeLimit);
}

} // namespace cv
