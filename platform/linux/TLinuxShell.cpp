/*
 * Starts child programs through posix_spawnp and wraps each child in TLinuxProcess, which reaps it
 * with waitpid and waits on a pidfd or by polling. Start, OpenDocument, OpenPackage, StartElevated
 * and Reboot all go through Spawn and differ only in the program from TShellPrograms and the
 * argument list. OpenPackage sends a .msi file to the installer and any other path to the opener.
 * Only StartElevated marks the process as elevated, which is what lets Refused read pkexec's exit
 * codes. A spawn failure throws EShellError instead of returning a process.
 */
#include "platform/linux/TLinuxShell.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace cv {
namespace {

// pkexec's exit codes when it did not run the program: not authorised, or the dialog dismissed.
constexpr int PkexecNotAuthorized = 127;
constexpr int PkexecDismissed = 126;

std::string SystemMessage(int error) {
    return std::system_category().message(error);
}

// A child process of ours. It is reaped when it ends; a child still running when the object goes
// is left to a small reaper thread, so that it never lingers as a zombie.
class TLinuxProcess : public IProcess {
public:
    // A failed syscall returns -1, which leaves FPidFd negative; Wait and the destructor test for
    // exactly that.
    TLinuxProcess(pid_t pid, bool elevated) : FPid(pid), FElevated(elevated) {
        // Without a pidfd (kernels before 5.3) Wait falls back to polling.
        // Called through syscall: glibc 2.36's <sys/pidfd.h> lacks C linkage for C++.
        FPidFd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    }

    ~TLinuxProcess() override {
        if (FPidFd >= 0)
            close(FPidFd);
        // The pidfd only serves Wait, so it is closed first. A child that has not ended yet is
        // handed to a detached thread that blocks in waitpid until it exits, retrying on EINTR.
        if (FReaped || Reap(WNOHANG))
            return;
        std::thread([pid = FPid] {
            int status = 0;
            while (waitpid(pid, &status, 0) == -1 && errno == EINTR) {
            }
        }).detach();
    }

    TLinuxProcess(const TLinuxProcess&) = delete;
    TLinuxProcess& operator=(const TLinuxProcess&) = delete;

    TWaitResult Wait(std::uint32_t ms) override {
        using namespace std::chrono;
        // The deadline is fixed once, so waking from poll or an EINTR does not extend a finite
        // wait; Infinite has no deadline.
        const bool forever = ms == Infinite;
        const auto deadline = steady_clock::now() + milliseconds(forever ? 0 : ms);
        for (;;) {
            if (FReaped)
                return TWaitResult::Ended;
            if (FFailed)
                return TWaitResult::Failed;
            // Reaping is tried before any sleep, so an ended child returns at once even with ms 0;
            // a waitpid failure sets FFailed, which is checked next.
            if (Reap(WNOHANG))
                return TWaitResult::Ended;
            if (FFailed)
                return TWaitResult::Failed;
            const auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
            if (!forever && left <= 0)
                return TWaitResult::TimedOut;
            // A pidfd becomes readable when the child exits, and the next pass then reaps it.
            // Without a pidfd the loop sleeps in slices of at most 5 ms; with 12 ms left these are
            // 5, 5 and 2.
            if (FPidFd >= 0) {
                pollfd fd{FPidFd, POLLIN, 0};
                const int timeout = forever ? -1 : static_cast<int>(std::min<long long>(left, INT_MAX));
                if (poll(&fd, 1, timeout) < 0 && errno != EINTR)
                    return TWaitResult::Failed;
            } else {
                std::this_thread::sleep_for(milliseconds(forever ? 5 : std::min<long long>(left, 5)));
            }
        }
    }

    std::optional<int> ExitCode() override {
        if (!FReaped && !FFailed)
            Reap(WNOHANG);
        return FExitCode;
    }

    // Only an elevated child counts, so a plain program's own 126 or 127 is not a refusal. A child
    // still running has no code and is not refused.
    bool Refused() override {
        const std::optional<int> code = ExitCode();
        return FElevated && code && (*code == PkexecNotAuthorized || *code == PkexecDismissed);
    }

private:
    // True once the child has been reaped; sets FFailed when it cannot be waited for at all.
    bool Reap(int options) {
        int status = 0;
        pid_t result;
        do {
            result = waitpid(FPid, &status, options);
        } while (result == -1 && errno == EINTR);
        if (result == 0)
            return false;
        if (result == -1) {
            FFailed = true;
            return false;
        }
        FReaped = true;
        // A child killed by a signal reports 128 plus the signal number; SIGKILL (9) gives 137.
        FExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return true;
    }

    pid_t FPid;
    int FPidFd = -1;
    bool FElevated;
    bool FReaped = false;
    bool FFailed = false;
    std::optional<int> FExitCode;
};

// posix_spawn's attribute and file-action objects, released on every path.
struct TSpawnSetup {
    posix_spawn_file_actions_t Actions;
    posix_spawnattr_t Attributes;
    TSpawnSetup() {
        posix_spawn_file_actions_init(&Actions);
        posix_spawnattr_init(&Attributes);
    }
    ~TSpawnSetup() {
        posix_spawnattr_destroy(&Attributes);
        posix_spawn_file_actions_destroy(&Actions);
    }
    TSpawnSetup(const TSpawnSetup&) = delete;
    TSpawnSetup& operator=(const TSpawnSetup&) = delete;
};

// argv[0] is the program as given, followed by args. The char pointers point into argvText, which
// must stay alive until posix_spawnp returns. posix_spawnp searches PATH when the program has no
// slash.
std::unique_ptr<IProcess> Spawn(const std::string& program, const std::vector<std::string>& args,
                                const std::string& workingFolder, bool elevated) {
    std::vector<std::string> argvText;
    argvText.reserve(args.size() + 1);
    argvText.push_back(program);
    argvText.insert(argvText.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : argvText)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    TSpawnSetup setup;
    if (!workingFolder.empty()) {
        // An empty workingFolder adds no chdir, so the child starts in this process's current
        // folder.
        if (const int rc = posix_spawn_file_actions_addchdir_np(&setup.Actions, workingFolder.c_str()))
            throw EShellError(SystemMessage(rc));
    }
    // The child starts with no blocked signals and default handlers, whatever this process's
    // threads have set up.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&setup.Attributes, &none);
    posix_spawnattr_setsigdefault(&setup.Attributes, &all);
    posix_spawnattr_setflags(&setup.Attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    // posix_spawnp returns its error code instead of setting errno; that code becomes EShellError
    // with the system's text. The child inherits this process's environment.
    if (const int rc =
            posix_spawnp(&pid, program.c_str(), &setup.Actions, &setup.Attributes, argv.data(), environ))
        throw EShellError(SystemMessage(rc));
    return std::make_unique<TLinuxProcess>(pid, elevated);
}

bool IsInstallerPackage(const std::string& path) {
    // The comparison ignores case, so Setup.MSI counts; a path with no extension gives an empty
    // string and goes to the opener.
    std::string extension = std::filesystem::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".msi";
}

std::string InstallerBesideExecutable() {
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || executable.empty())
        throw EShellError("The folder of the running program is unknown");
    // The installer is looked for beside the executable's real location; /opt/app/bin/app gives
    // /opt/app/bin/cvmsiexec.
    return (executable.parent_path() / "cvmsiexec").string();
}

} // namespace

std::unique_ptr<IProcess> TLinuxShell::Start(const std::string& program, const std::vector<std::string>& args,
                                             const std::string& workingFolder) {
    return Spawn(program, args, workingFolder, false);
}

std::unique_ptr<IProcess> TLinuxShell::OpenDocument(const std::string& path,
                                                    const std::string& workingFolder) {
    return Spawn(FPrograms.Opener, {path}, workingFolder, false);
}

std::unique_ptr<IProcess> TLinuxShell::OpenPackage(const std::string& path,
                                                   const std::vector<std::string>& installerArgs,
                                                   const std::string& workingFolder) {
    if (!IsInstallerPackage(path))
        return OpenDocument(path, workingFolder);
    // The installer receives /i and the package first, then the caller's extra arguments in their
    // given order.
    std::vector<std::string> args{"/i", path};
    args.insert(args.end(), installerArgs.begin(), installerArgs.end());
    return Spawn(FPrograms.Installer.empty() ? InstallerBesideExecutable() : FPrograms.Installer, args,
                 workingFolder, false);
}

std::unique_ptr<IProcess> TLinuxShell::StartElevated(const std::string& program,
                                                     const std::vector<std::string>& args) {
    // The elevator receives the target program as its first argument, then that program's own
    // arguments.
    std::vector<std::string> elevatorArgs{program};
    elevatorArgs.insert(elevatorArgs.end(), args.begin(), args.end());
    return Spawn(FPrograms.Elevator, elevatorArgs, {}, true);
}

bool TLinuxShell::Reboot() {
    if (FPrograms.RebootCommand.empty())
        throw EShellError("No restart command");
    // The first entry is the program and the rest are its arguments; an empty list has already
    // thrown. The call blocks until the command exits.
    const std::vector<std::string> args(FPrograms.RebootCommand.begin() + 1, FPrograms.RebootCommand.end());
    const std::unique_ptr<IProcess> process = Spawn(FPrograms.RebootCommand.front(), args, {}, false);
    return process->Wait(IProcess::Infinite) == IProcess::TWaitResult::Ended && process->ExitCode() == 0;
}

} // namespace cv
