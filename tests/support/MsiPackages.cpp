/*
 * Builds the test MSI packages on demand with wixl and runs the built cvmsiexec in two ways.
 * Package keeps each built file for the life of the program in one temporary folder, so each name
 * is built at most once per run. RunCvMsiExec goes through TLinuxShell and returns only the mapped
 * exit code. RunCvMsiExecFully spawns the program directly, so it can capture standard error and
 * tell a signal from an exit.
 */
#include "support/MsiPackages.h"

#include "platform/linux/TLinuxShell.h"
#include "support/TTempProfile.h"
#include "tools/cvmsiexec/uMsiCommand.h"

#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <memory>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace cv::test {
namespace {

int RunToEnd(const std::string& program, const std::vector<std::string>& args, const std::string& folder) {
    TLinuxShell shell;
    const std::unique_ptr<IProcess> process = shell.Start(program, args, folder);
    // Any wait result other than Ended is thrown, so ExitCode is read only after the process has
    // ended.
    if (process->Wait(IProcess::Infinite) != IProcess::TWaitResult::Ended)
        throw std::runtime_error("waiting for " + program + " failed");
    return *process->ExitCode();
}

} // namespace

std::filesystem::path Package(const std::string& name) {
    // Function-local statics: the folder and the cache live until the program exits.
    static TTempDir folder;
    static std::map<std::string, std::filesystem::path> built;
    // A repeated name returns the stored path without running wixl again. A failed build throws
    // and stores nothing, so the next call tries again.
    if (const auto it = built.find(name); it != built.end())
        return it->second;
    const std::filesystem::path data =
        std::filesystem::path(CV_SOURCE_DIR) / "tests" / "support" / "packages";
    const std::filesystem::path package = folder.Path() / (name + ".msi");
    // wixl finds the files a package holds relative to its working folder.
    if (RunToEnd("wixl", {"-o", package.string(), name + ".wxs"}, data.string()) != 0)
        throw std::runtime_error("wixl could not build " + name);
    built[name] = package;
    return package;
}

std::filesystem::path CvMsiExecPath() {
    return std::filesystem::path(CV_BIN_DIR) / "cvmsiexec";
}

int RunCvMsiExec(const std::vector<std::string>& args) {
    // The exit status holds only 8 bits, so MsiExitCodeOfStatus maps it back to the msiexec code.
    return MsiExitCodeOfStatus(RunToEnd(CvMsiExecPath().string(), args, {}));
}

TMsiExecRun RunCvMsiExecFully(const std::vector<std::string>& args, const std::vector<std::string>& prefix) {
    TTempDir folder;
    const std::filesystem::path err = folder.Path() / "stderr";
    // The prefix program comes first so that it starts cvmsiexec. posix_spawn does not search
    // PATH, so the first prefix entry must be a path.
    std::vector<std::string> all = prefix;
    all.push_back(CvMsiExecPath().string());
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // These are pointers into the strings of all, so all must not grow or go away before the
    // spawn.
    for (std::string& arg : all)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input comes from /dev/null, so a read sees end of file at once. Standard error goes
    // to a file in the temporary folder, which is read back after the wait. Standard output is
    // inherited.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        throw std::runtime_error("cannot start " + all.front());
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        throw std::runtime_error("waiting for " + all.front() + " failed");
    TMsiExecRun run;
    // After a signal, Code stays at -1; otherwise the status is mapped the same way RunCvMsiExec
    // maps it.
    if (WIFSIGNALED(status))
        run.Signal = WTERMSIG(status);
    else
        run.Code = MsiExitCodeOfStatus(WEXITSTATUS(status));
    run.Stderr = ReadFileText(err);
    return run;
}

} // namespace cv::test
