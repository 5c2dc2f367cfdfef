// cvmsiexec: the Windows Installer's msiexec on Linux.
#include "platform/uProgramVersion.h"
#include "uMsiExec.h"

#include <iostream>

namespace {

// Printed unchanged for the help options; the exit codes it lists are those of TMsiExitCode, and
// everything else in it describes what RunMsiExec does.
const char* const Help =
    "cvmsiexec: installs and removes Windows Installer packages (.msi) on Linux, as msiexec does.\n"
    "\n"
    "Usage: cvmsiexec /i PACKAGE [/qn] [/l*vx+ LOGFILE] [PROPERTY=value ...]\n"
    "       cvmsiexec /x PRODUCTCODE|PACKAGE [/qn] [/l*vx+ LOGFILE]\n"
    "\n"
    "/i installs PACKAGE and removes the older products of its upgrade code; /x removes a product.\n"
    "/l*vx+ appends a verbose log to LOGFILE. PROPERTY=value pairs are the package's properties;\n"
    "ALLUSERS=1 installs for all users.\n"
    "\n"
    "Files go to $XDG_DATA_HOME/Calvarin/Programs/<ProductName>/ (~/.local/share/...), with\n"
    "ALLUSERS=1 to $CALVARIN_MACHINE_DIR/Programs/<ProductName>/; the products are recorded in the\n"
    "registry stand-in (see cvreg) under Software\\Calvarin\\Installer.\n"
    "The exit code is msiexec's (0, 1603, 1619, 1620, ...); Linux passes its low 8 bits, the log\n"
    "and standard error carry the full code.\n";

} // namespace

// Only the first argument is checked for help or version. A help flag placed after other arguments
// reaches ParseMsiCommand, which rejects it as an unknown option.
int main(int argc, char** argv) {
    // Drops the program name, so args holds only what the user typed, in order.
    const std::vector<std::string> args(argv + 1, argv + argc);
    // Four spellings are accepted for help; any of them ends the run with 0 before the command
    // line is parsed.
    if (!args.empty() && (args[0] == "/?" || args[0] == "-?" || args[0] == "/h" || args[0] == "--help")) {
        std::cout << Help;
        return 0;
    }
    if (!args.empty() && args[0] == "--version") {
        std::cout << "cvmsiexec " << cv::RunningProgramVersion() << "\n";
        return 0;
    }
    // The exit status keeps the low 8 bits of msiexec's code (see TMsiExitCode).
    return cv::RunMsiExec(args) % 256;
}
