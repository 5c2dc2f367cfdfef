// cvreg: reads and changes the registry stand-in with reg.exe's command line.
#include "platform/linux/TSqliteRegistry.h"
#include "platform/uProgramVersion.h"
#include "tools/cvreg/uRegCommandLine.h"
#include "tools/cvreg/uRegCommands.h"

#include <iostream>
#include <unistd.h>

namespace {

bool AskOnTerminal(const std::string& question) {
    std::cout << question << std::flush;
    std::string answer;
    if (!std::getline(std::cin, answer))
        return false;
    return !answer.empty() && (answer[0] == 'y' || answer[0] == 'Y');
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    // Answered before the registry is opened: asking for help must not need the store.
    if (!args.empty() && (args[0] == "/?" || args[0] == "-?" || args[0] == "/h" || args[0] == "--help")) {
        std::cout << "cvreg: reads and changes the CVUpdater registry with reg.exe's command line.\n\n"
                  << cv::reg::RegUsage();
        return 0;
    }
    if (!args.empty() && args[0] == "--version") {
        std::cout << "cvreg " << cv::RunningProgramVersion() << "\n";
        return 0;
    }
    // Only a person at a terminal can be asked; scripts must say /f.
    const cv::reg::TConfirm confirm = isatty(STDIN_FILENO) ? cv::reg::TConfirm(AskOnTerminal) : nullptr;
    try {
        cv::TSqliteRegistry registry;
        return cv::reg::RunCvreg(registry, args, std::cout, std::cerr, confirm);
    } catch (const std::exception& e) {
        std::cerr << "ERROR: " << e.what() << "\n";
        return 1;
    }
}
