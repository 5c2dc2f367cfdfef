// cvmsiexec's command line, with msiexec's syntax:
//   cvmsiexec /i PACKAGE [/qn] [/l*vx+ LOGFILE] [PROPERTY=value ...]
//   cvmsiexec /x PRODUCTCODE|PACKAGE [/qn] [/l*vx+ LOGFILE] [PROPERTY=value ...]
// Options compare without regard to case and may start with "/" or "-".
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace cv {

// msiexec's exit codes. A Linux exit status holds only 8 bits, so the process ends with the code
// modulo 256 (1603 arrives as 67, 1639 as 103; all codes below stay distinct) and writes the full
// code to its log and, on failure, to standard error. MsiExitCodeOfStatus maps a status back.
enum TMsiExitCode : int {
    ExitSuccess = 0,
    ExitInstallFailure = 1603,    // a fatal error during installation
    ExitUnknownProduct = 1605,    // /x of a product that is not installed
    ExitAlreadyRunning = 1618,    // another installation into the same programs folder is running
    ExitPackageOpenFailed = 1619, // the package is missing or cannot be read
    ExitLogFailure = 1622,        // the log file cannot be written
    ExitPackageInvalid = 1620,    // the file is no valid package
    ExitProductVersion = 1638,    // another version of the product is already installed
    ExitInvalidCommandLine = 1639
};

inline int MsiExitCodeOfStatus(int status) {
    for (int code : {ExitInstallFailure, ExitUnknownProduct, ExitAlreadyRunning, ExitPackageOpenFailed,
                     ExitLogFailure, ExitPackageInvalid, ExitProductVersion, ExitInvalidCommandLine}) {
        if (status == code % 256)
            return code;
    }
    return status;
}

struct TMsiCommand {
    enum class TAction { Install, Uninstall };
    TAction Action = TAction::Install;
    std::string Target; // the package, or for /x also a product code
    std::string LogFile;
    bool AppendLog = false;
    std::vector<std::pair<std::string, std::string>> Properties;

    std::optional<std::string> PropertyValue(const std::string& name) const;
};

// Nothing, with the reason in error, for an invalid command line.
std::optional<TMsiCommand> ParseMsiCommand(const std::vector<std::string>& args, std::string& error);

} // namespace cv
