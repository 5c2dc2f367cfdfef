/*
 * Parses a reg.exe-style argument list into a TRegCommand. The first word picks the operation,
 * without regard to case. Help and import have fixed shapes. The other operations need a key name
 * checked by ParseKeyName, then for export a file, then only switches. Each switch must be allowed
 * for the operation by Allows, takes the next argument when TakesArgument says so, and is recorded
 * by ApplySwitch, which rejects a repeat. A malformed line throws EInvalidSyntax and a bad key
 * throws EInvalidKeyName.
 */
#include "tools/cvreg/uRegCommandLine.h"

#include <cctype>

namespace cv::reg {

namespace {

// Casts through unsigned char, because tolower on a negative char is undefined.
std::string Lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A lone "/" or "-" is no switch. Any longer word starting with either one is a switch, including
// a path such as "/tmp/x".
bool IsSwitch(const std::string& arg) {
    return arg.size() >= 2 && (arg[0] == '/' || arg[0] == '-');
}

// "/V" and "-v" both give "v".
std::string SwitchName(const std::string& arg) {
    return Lower(arg.substr(1));
}

// "QUERY" and "Query" both give Query. The help spellings are compared after lowering, so "/H"
// also gives Help.
TRegOperation ParseOperation(const std::string& word) {
    const std::string name = Lower(word);
    if (name == "query")
        return TRegOperation::Query;
    if (name == "add")
        return TRegOperation::Add;
    if (name == "delete")
        return TRegOperation::Delete;
    if (name == "export")
        return TRegOperation::Export;
    if (name == "import")
        return TRegOperation::Import;
    if (name == "/?" || name == "-?" || name == "/h" || name == "--help")
        return TRegOperation::Help;
    throw EInvalidSyntax();
}

// Which switches an operation takes.
bool Allows(TRegOperation operation, const std::string& name) {
    switch (operation) {
    case TRegOperation::Query:
        return name == "v" || name == "ve";
    case TRegOperation::Add:
        return name == "v" || name == "ve" || name == "t" || name == "d" || name == "f";
    case TRegOperation::Delete:
        return name == "v" || name == "ve" || name == "va" || name == "f";
    case TRegOperation::Export:
        return name == "y";
    case TRegOperation::Import:
    // Import and help take no switches, so every name is refused for them.
    case TRegOperation::Help:
        break;
    }
    return false;
}

// /v, /t and /d consume the following word; /ve, /va, /f and /y stand alone.
bool TakesArgument(const std::string& name) {
    return name == "v" || name == "t" || name == "d";
}

// argument is non-null exactly when TakesArgument(name) holds, which ParseRegCommandLine ensures
// before calling.
void ApplySwitch(TRegCommand& command, const std::string& name, const std::string* argument) {
    // A value may be chosen once, by exactly one of /v, /ve and /va.
    const bool valueChosen = command.ValueName.has_value() || command.AllValues;
    if (name == "v" || name == "ve" || name == "va") {
        if (valueChosen)
            throw EInvalidSyntax();
        if (name == "va")
            command.AllValues = true;
        else
            command.ValueName = name == "v" ? *argument : std::string();
    } else if (name == "t") {
        if (command.TypeName)
            throw EInvalidSyntax();
        command.TypeName = *argument;
    } else if (name == "d") {
        if (command.Data)
            throw EInvalidSyntax();
        command.Data = *argument;
    } else if (name == "f" || name == "y") {
        if (command.Force)
            throw EInvalidSyntax();
        command.Force = true;
    }
}

} // namespace

// Example: {"add", "HKCU\\Software\\X", "/v", "Name", "/d", "1"} gives Add with that key,
// ValueName "Name" and Data "1".
TRegCommand ParseRegCommandLine(const std::vector<std::string>& args) {
    if (args.empty())
        throw EInvalidSyntax();
    TRegCommand command;
    command.Operation = ParseOperation(args[0]);
    if (command.Operation == TRegOperation::Help) {
        if (args.size() != 1)
            throw EInvalidSyntax();
        return command;
    }
    if (command.Operation == TRegOperation::Import) {
        if (args.size() != 2 || args[1].empty())
            throw EInvalidSyntax();
        command.File = args[1];
        return command;
    }
    // The key must come second and must not look like a switch.
    if (args.size() < 2 || IsSwitch(args[1]))
        throw EInvalidSyntax();
    const auto key = ParseKeyName(args[1]);
    if (!key)
        throw EInvalidKeyName();
    command.Key = *key;

    // i points at the first switch, or at FILE for export.
    std::size_t i = 2;
    if (command.Operation == TRegOperation::Export) {
        // An absolute path starts with a slash: FILE is never taken for a switch.
        if (args.size() < 3)
            throw EInvalidSyntax();
        command.File = args[2];
        i = 3;
    }
    for (; i < args.size(); ++i) {
        if (!IsSwitch(args[i]))
            throw EInvalidSyntax();
        const std::string name = SwitchName(args[i]);
        if (!Allows(command.Operation, name))
            throw EInvalidSyntax();
        const std::string* argument = nullptr;
        if (TakesArgument(name)) {
            // A switch that needs an argument cannot come last. The next word is taken as it
            // stands, even one that looks like a switch, such as "/d -1".
            if (i + 1 >= args.size())
                throw EInvalidSyntax();
            argument = &args[++i];
        }
        ApplySwitch(command, name, argument);
    }
    return command;
}

// The text lists the same operations and switches that Allows accepts.
std::string RegUsage() {
    return "Usage:\n"
           "  cvreg query  KEY [/v NAME | /ve]\n"
           "  cvreg add    KEY [/v NAME | /ve] [/t TYPE] [/d DATA] [/f]\n"
           "  cvreg delete KEY [/v NAME | /ve | /va] [/f]\n"
           "  cvreg export KEY FILE [/y]\n"
           "  cvreg import FILE\n"
           "\n"
           "KEY    HKCU, HKLM, HKCR or HKU (or HKEY_CURRENT_USER, ...), then \\SubKey\\...\n"
           "/v     the value NAME; /ve the key's default value (empty name); /va all its values\n"
           "/t     REG_SZ (default), REG_EXPAND_SZ, REG_DWORD, REG_BINARY, REG_MULTI_SZ\n"
           "/d     the data: REG_DWORD decimal or 0x hex, REG_BINARY hex digits,\n"
           "       REG_MULTI_SZ strings separated by \\0\n"
           "/f     overwrite or delete without asking; without a terminal nothing is asked,\n"
           "       so without /f an existing value is not overwritten and nothing is deleted\n"
           "/y     export: overwrite an existing FILE without asking\n"
           "\n"
           "export writes a .reg file (\"Windows Registry Editor Version 5.00\"); import applies one,\n"
           "creating its keys and values and deleting those written as [-KEY] or \"name\"=-.\n"
           "\n"
           "The keys live in SQLite files: HKCU in $XDG_CONFIG_HOME/Calvarin/registry/HKCU.sqlite\n"
           "(~/.config/...), HKLM, HKCR and HKU in $CALVARIN_MACHINE_DIR/registry/ (default\n"
           "/var/lib/calvarin). cvreg --version prints its version.\n";
}

} // namespace cv::reg
