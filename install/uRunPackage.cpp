#include "core/IUiThread.h"
#include "core/uConfig.h"
#include "core/uLogger.h"
#include "core/uPaths.h"
#include "core/uServices.h"
#include "install/uCommandLine.h"
#include "install/uUtils.h"
#include "platform/IShell.h"
#include "platform/ISystem.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace cv {

std::atomic<bool> TerminateRequested{false};

namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t WaitRoundMs = 100;
const char* const InstallerProgram = "cvmsiexec";

thread_local std::string LastError;

IShell& Shell() {
    if (!Services().Shell)
        throw std::logic_error("No shell service");
    return *Services().Shell;
}

void LetUiProcessMessages() {
    if (Services().UiThread)
        Services().UiThread->ProcessMessages();
}

bool IsInstallerPackage(const fs::path& path) {
    std::string extension = path.extension().string();
    for (char& c : extension)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return extension == ".msi";
}

std::string InstallerPath() {
    if (!Services().System)
        throw std::logic_error("No system service");
    const std::string executable = Services().System->ExecutablePath();
    // Never a search of PATH: the installer is the one shipped beside the updater.
    if (executable.empty())
        throw EShellError("The folder of the running program is unknown");
    return (fs::path(executable).parent_path() / InstallerProgram).string();
}

} // namespace

std::string InstallerParameterText(const std::string& parameters) {
    if (!Config().msilog)
        return parameters;
    return "/l*vx+ \"" + AppPaths().InstallerLogPath + "\" " + parameters;
}

bool RunPackage(const std::string& path, const std::string& parameters, bool wait, int /*show*/) {
    std::error_code ec;
    if (path.empty() || !fs::is_regular_file(path, ec)) {
        LastError = std::system_category().message(static_cast<int>(std::errc::no_such_file_or_directory));
        return false;
    }
    // The started program runs in the package's folder, so it gets the package by its full path.
    const fs::path package = fs::absolute(path, ec);
    const std::string folder = package.parent_path().string();
    std::unique_ptr<IProcess> process;
    try {
        if (IsInstallerPackage(package)) {
            std::vector<std::string> args{"/i", package.string()};
            for (std::string& arg : SplitCommandLine(InstallerParameterText(parameters)))
                args.push_back(std::move(arg));
            process = Shell().Start(InstallerPath(), args, folder);
        } else {
            process = Shell().OpenDocument(package.string(), folder);
        }
    } catch (const EShellError& e) {
        LastError = e.what();
        return false;
    }
    if (!wait)
        return true;
    IProcess::TWaitResult result;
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
