/*
 * Parses the argument list in one pass, left to right, into a TMsiCommand. An argument starting
 * with "/" or "-" is an option and is compared in lower case. /i and /x take the next argument as
 * the target, /l with its flags takes the next as the log file, and the UI options are accepted
 * and ignored. Any other argument must be NAME=value and is appended to the property list in
 * order, with duplicates kept; PropertyValue later picks the last. The first unknown option or
 * stray argument stops parsing with a message in error.
 */
#include "uMsiCommand.h"

#include <algorithm>
#include <cctype>

namespace cv {
namespace {

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool IsOption(const std::string& arg) {
    // A lone "/" or "-" is not an option; it then fails as an argument without "=".
    return arg.size() > 1 && (arg[0] == '/' || arg[0] == '-');
}

// "/l" and its logging flags; "+" appends to the file.
bool IsLogOption(const std::string& option, bool& append) {
    // "/log" takes no flags and empties the file.
    if (option == "log") {
        append = false;
        return true;
    }
    if (option.empty() || option[0] != 'l')
        return false;
    const std::string flags = option.substr(1);
    // Example: "/l*vx+" gives the flags "*vx+", accepted with append true; "/lz" is refused here
    // and ends as an unknown option.
    if (flags.find_first_not_of("iwearucmopvx+!*") != std::string::npos)
        return false;
    append = flags.find('+') != std::string::npos;
    return true;
}

// A value given as "text" keeps what is between the quotes (the caller's shell may have left them).
std::string Unquote(const std::string& value) {
    // Only a pair of quotes at both ends is removed; "\"a" stays as it is.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        return value.substr(1, value.size() - 2);
    return value;
}

} // namespace

std::optional<std::string> TMsiCommand::PropertyValue(const std::string& name) const {
    // The last assignment counts, as for msiexec.
    for (auto it = Properties.rbegin(); it != Properties.rend(); ++it) {
        if (it->first == name)
            return it->second;
    }
    return std::nullopt;
}

std::optional<TMsiCommand> ParseMsiCommand(const std::vector<std::string>& args, std::string& error) {
    TMsiCommand command;
    bool haveAction = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (IsOption(arg)) {
            // Lowercased so that "/I" and "-X" work. option always has at least one character,
            // because IsOption requires two, so option[0] below exists.
            const std::string option = Lower(arg.substr(1));
            bool append = false;
            if (option == "i" || option == "x") {
                if (haveAction) {
                    error = "Only one of /i and /x may be given";
                    return std::nullopt;
                }
                // The following argument is taken whatever it looks like: "/i /qn" makes "/qn" the
                // package.
                if (i + 1 >= args.size() || args[i + 1].empty()) {
                    error = "/" + option + " needs a package";
                    return std::nullopt;
                }
                haveAction = true;
                command.Action =
                    option == "i" ? TMsiCommand::TAction::Install : TMsiCommand::TAction::Uninstall;
                // The pre-increment consumes the target, so the loop does not read it again as an
                // argument.
                command.Target = args[++i];
            } else if (option[0] == 'q') {
                // Every UI level runs silently: there is no user interface to show.
                if (option.find_first_not_of("qnbrf+-!") != std::string::npos) {
                    // Accepts combinations such as /qn, /qb- or /qr!, and refuses any other letter
                    // after q.
                    error = "Unknown option " + arg;
                    return std::nullopt;
                }
            } else if (option == "passive" || option == "norestart") {
                // Nothing to show, nothing to restart.
            } else if (IsLogOption(option, append)) {
                if (i + 1 >= args.size() || args[i + 1].empty()) {
                    error = arg + " needs a log file";
                    return std::nullopt;
                }
                // A later /l replaces both the file and the append flag of an earlier one.
                command.LogFile = args[++i];
                command.AppendLog = append;
            } else {
                error = "Unknown option " + arg;
                return std::nullopt;
            }
            continue;
        }
        const std::size_t equals = arg.find('=');
        // An empty name ("=x") is refused. "A=" gives an empty value, and only the first "="
        // splits, so "A=b=c" sets A to "b=c".
        if (equals == std::string::npos || equals == 0) {
            error = "Unexpected argument " + arg;
            return std::nullopt;
        }
        command.Properties.emplace_back(arg.substr(0, equals), Unquote(arg.substr(equals + 1)));
    }
    // Properties and a log file alone are not enough; a run needs /i or /x.
    if (!haveAction) {
        error = "Neither /i nor /x was given";
        return std::nullopt;
    }
    return command;
}

} // namespace cv
