// The shell on Linux: posix_spawn for programs, xdg-open for documents, cvmsiexec for installer
// packages, pkexec for administrator rights, systemctl for the restart. UI thread.
#pragma once

#include "platform/IShell.h"

namespace cv {

// The helper programs the shell runs; tests point them at harmless stand-ins.
struct TShellPrograms {
    std::string Opener = "xdg-open";
    std::string Elevator = "pkexec";
    std::vector<std::string> RebootCommand = {"systemctl", "reboot"};
    // The installer stand-in; empty means cvmsiexec beside the running executable, never one found
    // in PATH.
    std::string Installer = {};
};

class TLinuxShell : public IShell {
public:
    explicit TLinuxShell(TShellPrograms programs = {}) : FPrograms(std::move(programs)) {}

    std::unique_ptr<IProcess> Start(const std::string& program, const std::vector<std::string>& args,
                                    const std::string& workingFolder) override;
    std::unique_ptr<IProcess> OpenDocument(const std::string& path,
                                           const std::string& workingFolder) override;
    std::unique_ptr<IProcess> OpenPackage(const std::string& path,
                                          const std::vector<std::string>& installerArgs,
                                          const std::string& workingFolder) override;
    std::unique_ptr<IProcess> StartElevated(const std::string& program,
                                            const std::vector<std::string>& args) override;
    // Runs the restart command and waits for it: accepted when it exits with 0.
    bool Reboot() override;

private:
    TShellPrograms FPrograms;
};

} // namespace cv
