// Starting other programs: a program with arguments, a document with the desktop's handler, a
// program with administrator rights, and the restart of the machine. UI thread.
// Errors: EShellError with the system's message when a program cannot be started.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace cv {

class EShellError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A started process. Destroying the object releases it; the process itself runs on.
class IProcess {
public:
    enum class TWaitResult { Ended, TimedOut, Failed };
    static constexpr std::uint32_t Infinite = 0xFFFFFFFF;

    virtual ~IProcess() = default;
    // Waits up to ms milliseconds (Infinite: without limit) for the process to end.
    virtual TWaitResult Wait(std::uint32_t ms) = 0;
    // The exit code once the process has ended (128 + the signal number for a killed one); nothing
    // while it runs.
    virtual std::optional<int> ExitCode() = 0;
    // For a process of StartElevated that has ended: the user or the system's policy refused the
    // administrator rights, so the program never ran.
    virtual bool Refused() { return false; }
};

class IShell {
public:
    virtual ~IShell() = default;

    // Starts program (a path, or a name looked up in PATH) with args in workingFolder (empty: the
    // current folder).
    virtual std::unique_ptr<IProcess> Start(const std::string& program, const std::vector<std::string>& args,
                                            const std::string& workingFolder) = 0;
    // Opens a file with the program the desktop associates with it.
    virtual std::unique_ptr<IProcess> OpenDocument(const std::string& path,
                                                   const std::string& workingFolder) = 0;
    // Starts a downloaded package with the program that installs it: a Windows Installer package
    // (".msi", any case) with the system's installer, "/i", the package and installerArgs; any
    // other file as OpenDocument does (which takes no arguments).
    virtual std::unique_ptr<IProcess> OpenPackage(const std::string& path,
                                                  const std::vector<std::string>& installerArgs,
                                                  const std::string& workingFolder) = 0;
    // Starts program with args with administrator rights, which the system may ask the user for.
    virtual std::unique_ptr<IProcess> StartElevated(const std::string& program,
                                                    const std::vector<std::string>& args) = 0;
    // Asks the system to restart the machine; true when the request was accepted.
    virtual bool Reboot() = 0;
};

} // namespace cv
