#include "support/MsiPackages.h"

#include "platform/linux/TLinuxShell.h"
#include "support/TTempProfile.h"
#include "tools/cvmsiexec/uMsiCommand.h"

#include <map>
#include <memory>
#include <stdexcept>

namespace cv::test {
namespace {

int RunToEnd(const std::string& program, const std::vector<std::string>& args, const std::string& folder) {
    TLinuxShell shell;
    const std::unique_ptr<IProcess> process = shell.Start(program, args, folder);
    if (process->Wait(IProcess::Infinite) != IProcess::TWaitResult::Ended)
        throw std::runtime_error("waiting for " + program + " failed");
    return *process->ExitCode();
}

} // namespace

std::filesystem::path Package(const std::string& name) {
    static TTempDir folder;
    static std::map<std::string, std::filesystem::path> built;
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
    return MsiExitCodeOfStatus(RunToEnd(CvMsiExecPath().string(), args, {}));
}

} // namespace cv::test
