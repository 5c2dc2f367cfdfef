// The Linux shell with real processes; elevation and restart go to harmless stand-in programs given
// to TLinuxShell in place of pkexec and systemctl.
#include "platform/linux/TLinuxShell.h"

#include "core/uConfig.h"
#include "core/uLogger.h"
#include "core/uPaths.h"
#include "core/uServices.h"
#include "install/uUtils.h"
#include "support/TLogCapture.h"
#include "support/TServicesFixture.h"
#include "support/TTempProfile.h"
#include "support/TTestUiThread.h"

#include <gtest/gtest.h>

#include <sstream>

namespace cv {
namespace {

namespace fs = std::filesystem;

// A stand-in program: writes its arguments, one per line, to <path>.args, waits while a file
// <path>.hold exists, and exits with code.
fs::path FakeProgram(const fs::path& folder, const std::string& name, int code) {
    // $0 is the script's own path, so the .args and .hold files sit beside it; owner_all makes the
    // script executable.
    const fs::path path = folder / name;
    test::WriteFileText(path, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\n"
                              "while [ -e \"$0.hold\" ]; do sleep 0.01; done\nexit " +
                                  std::to_string(code) + "\n");
    fs::permissions(path, fs::perms::owner_all);
    return path;
}

// Splits the recorded file at line ends, so an argument containing a newline would come back as
// two.
std::vector<std::string> RecordedArgs(const fs::path& program) {
    std::istringstream text(test::ReadFileText(program.string() + ".args"));
    std::vector<std::string> args;
    for (std::string line; std::getline(text, line);)
        args.push_back(line);
    return args;
}

// Tests either build their own TLinuxShell or register one through UseShell, which also sets the
// recording UI thread whose rounds some tests count.
class ShellTest : public test::TServicesFixture {
protected:
    void UseShell(TShellPrograms programs) {
        // The unique_ptr keeps the registered shell alive for the rest of the test.
        Shell = std::make_unique<TLinuxShell>(std::move(programs));
        Services().Shell = Shell.get();
        Services().UiThread = &Ui;
    }

    test::TTempDir Dir;
    test::TTestUiThread Ui;
    std::unique_ptr<TLinuxShell> Shell;
};

TEST_F(ShellTest, StartsInTheWorkingFolderAndReportsTheExitCode) {
    TLinuxShell shell;
    const auto process = shell.Start("/bin/sh", {"-c", "pwd > where.txt; exit 7"}, Dir.Path().string());
    ASSERT_EQ(process->Wait(IProcess::Infinite), IProcess::TWaitResult::Ended);
    EXPECT_EQ(process->ExitCode(), 7);
    // pwd is compared with the canonical path, since the temporary folder's path may contain
    // symbolic links.
    EXPECT_EQ(test::ReadFileText(Dir.Path() / "where.txt"), fs::canonical(Dir.Path()).string() + "\n");

    const auto killed = shell.Start("/bin/sh", {"-c", "kill -TERM $$"}, {});
    ASSERT_EQ(killed->Wait(IProcess::Infinite), IProcess::TWaitResult::Ended);
    // A process ended by SIGTERM reports 128 + 15 = 143, the convention shells use for deaths by
    // signal.
    EXPECT_EQ(killed->ExitCode(), 128 + 15);
}

TEST_F(ShellTest, WaitTimesOutWhileTheProcessRuns) {
    TLinuxShell shell;
    const fs::path program = FakeProgram(Dir.Path(), "slow", 3);
    test::WriteFileText(program.string() + ".hold", "");
    const auto process = shell.Start(program.string(), {"one arg", "two"}, {});
    // While the .hold file exists the program keeps running, so a wait of 20 times out and no exit
    // code is known yet.
    EXPECT_EQ(process->Wait(20), IProcess::TWaitResult::TimedOut);
    EXPECT_EQ(process->ExitCode(), std::nullopt);
    fs::remove(program.string() + ".hold");
    EXPECT_EQ(process->Wait(IProcess::Infinite), IProcess::TWaitResult::Ended);
    EXPECT_EQ(process->ExitCode(), 3);
    // "one arg" arrives as a single argument, because Start passes the list without splitting it.
    EXPECT_EQ(RecordedArgs(program), (std::vector<std::string>{"one arg", "two"}));
}

TEST_F(ShellTest, AFailedStartNamesTheSystemsReason) {
    TLinuxShell shell;
    try {
        shell.Start((Dir.Path() / "missing").string(), {}, {});
        FAIL() << "started a missing program";
    } catch (const EShellError& e) {
        // The message is the system's error text for the missing file; a missing working folder
        // also throws.
        EXPECT_STREQ(e.what(), "No such file or directory");
    }
    EXPECT_THROW(shell.Start("/bin/true", {}, (Dir.Path() / "no folder").string()), EShellError);
}

TEST_F(ShellTest, RunElevatedSplitsTheParametersAndWaitsWithTheUiResponsive) {
    const fs::path elevator = FakeProgram(Dir.Path(), "pkexec", 0);
    UseShell({.Elevator = elevator.string()});
    EXPECT_TRUE(
        RunElevated(0, "cvreg", R"(ADD "HKLM\SYSTEM\Web Client" /v BasicAuthLevel /t REG_DWORD /d 2 /f)"));
    EXPECT_EQ(RecordedArgs(elevator),
              (std::vector<std::string>{"cvreg", "ADD", R"(HKLM\SYSTEM\Web Client)", "/v", "BasicAuthLevel",
                                        "/t", "REG_DWORD", "/d", "2", "/f"}));
    EXPECT_GE(Ui.Rounds(), 1);
}

TEST_F(ShellTest, RunElevatedFailsWhenRefusedOrNotStarted) {
    // Exit codes 126 and 127 from the elevator count as refusal; any other code, 1 included,
    // counts as success.
    for (int refusal : {126, 127}) {
        UseShell({.Elevator = FakeProgram(Dir.Path(), "refusing", refusal).string()});
        EXPECT_FALSE(RunElevated(0, "cvreg", "ADD X /f")) << refusal;
    }
    UseShell({.Elevator = FakeProgram(Dir.Path(), "failing-program", 1).string()});
    EXPECT_TRUE(RunElevated(0, "cvreg", "ADD X /f")) << "the program's own exit status is not evaluated";
    UseShell({.Elevator = (Dir.Path() / "missing").string()});
    // An elevator that cannot be started fails with the system's reason.
    EXPECT_FALSE(RunElevated(0, "cvreg", "ADD X /f"));
    EXPECT_EQ(LastSystemErrorMessage(), "No such file or directory");
}

TEST_F(ShellTest, RunElevatedStopsWaitingWhenTheApplicationTerminates) {
    const fs::path elevator = FakeProgram(Dir.Path(), "pkexec", 0);
    test::WriteFileText(elevator.string() + ".hold", "");
    UseShell({.Elevator = elevator.string()});
    // With termination requested, the call returns true while the elevator is still held running;
    // removing the hold file then lets it exit.
    TerminateRequested = true;
    EXPECT_TRUE(RunElevated(0, "cvreg", "ADD X /f"));
    fs::remove(elevator.string() + ".hold");
}

TEST_F(ShellTest, RebootSystemRunsTheRestartCommandAndLogsErrors) {
    // The log is bound to its file once per process, so its folder lives as long as the process.
    test::TLogCapture log;
    const fs::path accepting = FakeProgram(Dir.Path(), "systemctl", 0);
    UseShell({.RebootCommand = {accepting.string(), "reboot"}});
    // The restart command runs with its arguments; exit code 0 means success, and 1 means failure.
    EXPECT_TRUE(RebootSystem(EWX_REBOOT));
    EXPECT_EQ(RecordedArgs(accepting), std::vector<std::string>{"reboot"});

    UseShell({.RebootCommand = {FakeProgram(Dir.Path(), "refusing", 1).string(), "reboot"}});
    EXPECT_FALSE(RebootSystem(EWX_REBOOT));

    UseShell({.RebootCommand = {(Dir.Path() / "missing").string(), "reboot"}});
    EXPECT_FALSE(RebootSystem(EWX_REBOOT));
    // A program that cannot be started fails, and its reason is logged.
    EXPECT_NE(log.Text().find("Error rebooting Windows: No such file or directory"), std::string::npos);
}

} // namespace
} // namespace cv
