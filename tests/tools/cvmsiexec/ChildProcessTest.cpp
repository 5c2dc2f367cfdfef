// The child processes that keep libmsi's crashes and hangs out of the installer.
#include "tools/cvmsiexec/uChildProcess.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace cv {
namespace {

using namespace std::chrono_literals;

// Collects every line its sink is given; the sink captures this, so the TLines must outlive the
// run it is passed to.
struct TLines {
    std::vector<std::string> Lines;
    TLineSink Sink() {
        return [this](const std::string& line) { Lines.push_back(line); };
    }
};

TEST(ChildProcess, OutputAndDiagnosticsComeBackApart) {
    TLines diagnostics;
    const TChildOutcome outcome = RunInChild(
        [] {
            // "second" has no trailing newline and must still come back as a line of its own.
            std::fputs("first warning\nsecond", stderr);
            std::fflush(stderr);
            return std::string(100000, 'x'); // more than a pipe holds at once
        },
        diagnostics.Sink(), 30s);
    EXPECT_EQ(outcome.Failure(), "");
    // The whole output is compared, so a child blocked on a full pipe or a cut read would fail
    // here or time out.
    EXPECT_EQ(outcome.Output, std::string(100000, 'x'));
    EXPECT_EQ(diagnostics.Lines, (std::vector<std::string>{"first warning", "second"}));
}

TEST(ChildProcess, ACrashOrAHangEndsOnlyTheChild) {
    TLines diagnostics;
    const TChildOutcome crashed = RunInChild(
        []() -> std::string {
            // Restores the default action, so the signal kills the child rather than reaching a
            // handler installed elsewhere.
            std::signal(SIGSEGV, SIG_DFL);
            raise(SIGSEGV);
            return "unreachable";
        },
        diagnostics.Sink(), 30s);
    // Status is the raw wait status, so the crash is read through WIFSIGNALED.
    EXPECT_TRUE(WIFSIGNALED(crashed.Status));
    EXPECT_EQ(crashed.Failure().rfind("it crashed (", 0), 0u) << crashed.Failure();

    const auto started = std::chrono::steady_clock::now();
    const TChildOutcome hung = RunInChild(
        []() -> std::string {
            for (;;)
                pause();
        },
        diagnostics.Sink(), 200ms);
    EXPECT_TRUE(hung.TimedOut);
    EXPECT_EQ(hung.Failure(), "it was still running after the time limit");
    EXPECT_LT(std::chrono::steady_clock::now() - started, 20s) << "the child was killed, not waited for";
}

TEST(ChildProcess, ProgramsReportTheirStatusAndStandardError) {
    TLines diagnostics;
    const TChildOutcome ok = RunProgram("sh", {"-c", "echo out; echo err >&2"}, diagnostics.Sink(), 30s);
    EXPECT_EQ(ok.Failure(), "");
    EXPECT_EQ(ok.Output, "out\n");
    EXPECT_EQ(diagnostics.Lines, std::vector<std::string>{"err"});

    EXPECT_EQ(RunProgram("sh", {"-c", "exit 3"}, diagnostics.Sink(), 30s).Failure(),
              "it ended with exit status 3");
    diagnostics.Lines.clear();
    // A program that cannot be started ends with 127 and leaves exactly one diagnostic line naming
    // it.
    const TChildOutcome missing = RunProgram("cv-no-such-program", {}, diagnostics.Sink(), 30s);
    EXPECT_EQ(missing.Failure(), "it ended with exit status 127");
    ASSERT_EQ(diagnostics.Lines.size(), 1u);
    EXPECT_EQ(diagnostics.Lines[0].rfind("cannot run cv-no-such-program: ", 0), 0u);
}

} // namespace
} // namespace cv
