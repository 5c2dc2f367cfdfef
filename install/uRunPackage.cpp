/*
 * Starts installer packages and elevated programs through the shell service and waits for them in
 * 100 ms rounds, letting the UI process messages between rounds. Failures are stored in a
 * per-thread text, which LastSystemErrorMessage returns.
 */
#include "core/IUiThread.h"
#include "core/uConfig.h"
#include "core/uLogger.h"
#include "core/uPaths.h"
#include "core/uServices.h"
#include "install/uCommandLine.h"
#include "install/uUtils.h"
#include "platform/IShell.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace cv {

namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t WaitRoundMs = 100;

// This text is never cleared on success, so it only describes the failure just reported by a false
// result.
thread_local std::string LastError;

IShell& Shell() {
    return RequiredService(Services().Shell, "Shell");
}

void LetUiProcessMessages() {
    RequiredService(Services().UiThread, "UiThread").ProcessMessages();
}

} // namespace

std::string InstallerParameterText(const std::string& parameters) {
    // With msilog off the parameters pass through unchanged.
    if (!Config().msilog)
        return parameters;
    return "/l*vx+ \"" + AppPaths().InstallerLogPath + "\" " + parameters;
}

bool RunPackage(const std::string& path, const std::string& parameters, bool wait, int /*show*/) {
    std::error_code ec;
    // A directory, or a path whose lookup fails, is rejected like a missing file.
    if (path.empty() || !fs::is_regular_file(path, ec)) {
        LastError = std::system_category().message(static_cast<int>(std::errc::no_such_file_or_directory));
        return false;
    }
    // The started program runs in the package's folder, so it gets the package by its full path.
    const fs::path package = fs::absolute(path, ec);
    const std::string folder = package.parent_path().string();
    std::unique_ptr<IProcess> process;
    try {
        process = Shell().OpenPackage(package.string(), SplitCommandLine(InstallerParameterText(parameters)),
                                      folder);
    } catch (const EShellError& e) {
        LastError = e.what();
        return false;
    }
    // Without a wait, success means only that the process started. Its handle is dropped here.
    if (!wait)
        return true;
    IProcess::TWaitResult result;
    // Only a timeout repeats the loop. Ended finishes the wait normally and Failed ends it with an
    // error.
    do {
        LetUiProcessMessages();
        result = process->Wait(WaitRoundMs);
    } while (result == IProcess::TWaitResult::TimedOut);
    if (result == IProcess::TWaitResult::Failed) {
        LastError = "The wait for the installer failed";
        return false;
    }
    return true;
}

bool RunElevated(std::uintptr_t /*owner*/, const std::string& program, const std::string& parameters) {
    std::unique_ptr<IProcess> process;
    try {
        process = Shell().StartElevated(program, SplitCommandLine(parameters));
    } catch (const EShellError& e) {
        LastError = e.what();
        return false;
    }
    // When TerminateRequested is set, the loop stops waiting and returns true without knowing the
    // outcome. A failed wait also returns true, and only a refusal of the rights returns false.
    while (!TerminateRequested) {
        LetUiProcessMessages();
        const IProcess::TWaitResult result = process->Wait(WaitRoundMs);
        if (result == IProcess::TWaitResult::Failed)
            break;
        if (result == IProcess::TWaitResult::Ended) {
            if (process->Refused()) {
                LastError = "The administrator rights were refused";
                return false;
            }
            break;
        }
    }
    return true;
}

bool RebootSystem(std::uint32_t /*flags*/) {
    // The one flag ever passed is EWX_REBOOT; the system's restart needs no privilege adjustment
    // here, the restart command asks for what it needs.
    try {
        // Any exception from the shell becomes a logged false.
        return Shell().Reboot();
    } catch (const std::exception& e) {
        Logger().Error(std::string("Error rebooting Windows: ") + e.what());
        return false;
    }
}

std::string LastSystemErrorMessage() {
    return LastError;
}

} // namespace cv
