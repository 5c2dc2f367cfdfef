/*
 * Runs one reg.exe-style command against an IRegistry. RunCvreg parses the arguments,
 * RunRegCommand dispatches on the operation, and each handler checks that its key, value or file
 * exists, asks through TConfirm before overwriting or deleting, changes the registry and prints
 * the success line. Every handler writes results to out and "ERROR: " lines to err and returns 0
 * or 1. Exceptions thrown below the handlers become one error line in RunRegCommand.
 */
#include "tools/cvreg/uRegCommands.h"

#include "tools/cvreg/uRegData.h"
#include "tools/cvreg/uRegExport.h"
#include "tools/cvreg/uRegImport.h"

#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>

namespace cv::reg {

const char* const NotFoundMessage =
    "ERROR: The system was unable to find the specified registry key or value.";

namespace {

constexpr const char* Done = "The operation completed successfully.";
constexpr const char* Column = "    ";

// The user declined, or could not be asked and /f was missing.
bool Permitted(const TRegCommand& command, const TConfirm& confirm, const std::string& question) {
    // Force short-circuits, so confirm is never called with /f. An empty TConfirm converts to
    // false, so without /f and without anybody to ask, the answer is no.
    return command.Force || (confirm && confirm(question));
}

std::string ShownName(const std::string& name) {
    // The default value has the empty name, so it is printed and asked about as "(Default)".
    return name.empty() ? "(Default)" : name;
}

void PrintValue(std::ostream& out, const std::string& name, const TRegValue& value) {
    out << Column << ShownName(name) << Column << TypeName(value.Type) << Column << FormatValueData(value)
        << "\n";
}

int Query(IRegistry& registry, const TRegCommand& command, std::ostream& out, std::ostream& err) {
    const TRegKeyName& key = command.Key;
    // A missing key is reported before any value lookup, so a missing key and a missing value give
    // the same message.
    if (!registry.KeyExists(key.Hive, key.Path)) {
        err << NotFoundMessage << "\n";
        return 1;
    }
    if (command.ValueName) {
        const auto value = registry.GetValue(key.Hive, key.Path, *command.ValueName);
        if (!value) {
            err << NotFoundMessage << "\n";
            return 1;
        }
        out << "\n" << FullKeyName(key) << "\n";
        PrintValue(out, *command.ValueName, *value);
        out << "\n";
        return 0;
    }
    // Without /v or /ve the listing is the key name, its values, a blank line, then the full name
    // of each subkey.
    out << "\n" << FullKeyName(key) << "\n";
    for (const auto& [name, value] : registry.EnumValues(key.Hive, key.Path))
        PrintValue(out, name, value);
    out << "\n";
    for (const std::string& name : registry.EnumSubKeys(key.Hive, key.Path))
        out << FullKeyName(SubKey(key, name)) << "\n";
    return 0;
}

int Add(IRegistry& registry, const TRegCommand& command, std::ostream& out, std::ostream& err,
        const TConfirm& confirm) {
    const TRegKeyName& key = command.Key;
    // /t or /d without /v or /ve go to the default value, as reg.exe does; neither only creates the key.
    const bool withValue = command.ValueName || command.TypeName || command.Data;
    TRegType type = TRegType::Sz;
    if (command.TypeName) {
        const auto parsed = ParseTypeName(*command.TypeName);
        if (!parsed) {
            err << "ERROR: Invalid value type: " << *command.TypeName << "\n";
            return 1;
        }
        type = *parsed;
    }
    // The data is parsed before anything is written, so invalid /d data throws EBadData (reported
    // by RunRegCommand) with the registry untouched. With no /d the empty text is parsed, which
    // gives 0 for REG_DWORD and no bytes for REG_BINARY.
    const TRegValue value = ParseValueData(type, command.Data.value_or(""));
    if (!withValue) {
        registry.CreateKey(key.Hive, key.Path);
        out << Done << "\n";
        return 0;
    }
    const std::string name = command.ValueName.value_or("");
    // The overwrite question is only asked when the value already exists; a new value is written
    // without asking.
    if (registry.GetValue(key.Hive, key.Path, name) &&
        !Permitted(command, confirm, "Value " + ShownName(name) + " exists, overwrite(Yes/No)? ")) {
        err << "ERROR: The value " << ShownName(name)
            << " exists and was not overwritten (add /f to overwrite it).\n";
        return 1;
    }
    // CreateKey is needed because the key may not exist yet; it runs together with SetValue in one
    // transaction of the key's hive.
    registry.RunInTransaction(key.Hive, [&] {
        registry.CreateKey(key.Hive, key.Path);
        registry.SetValue(key.Hive, key.Path, name, value);
    });
    out << Done << "\n";
    return 0;
}

int Delete(IRegistry& registry, const TRegCommand& command, std::ostream& out, std::ostream& err,
           const TConfirm& confirm) {
    const TRegKeyName& key = command.Key;
    // Existence is checked before asking, so the user is never asked to delete something that is
    // not there.
    if (!registry.KeyExists(key.Hive, key.Path) ||
        (command.ValueName && !registry.GetValue(key.Hive, key.Path, *command.ValueName))) {
        err << NotFoundMessage << "\n";
        return 1;
    }
    // The question follows the same precedence as the deletion below: a value name wins over /va,
    // and only with neither is the key itself deleted.
    const std::string question =
        command.ValueName   ? "Delete the registry value " + ShownName(*command.ValueName) + " (Yes/No)? "
        : command.AllValues ? "Delete all values under the registry key " + FullKeyName(key) + " (Yes/No)? "
                            : "Permanently delete the registry key " + FullKeyName(key) + " (Yes/No)? ";
    if (!Permitted(command, confirm, question)) {
        err << "ERROR: Nothing was deleted (add /f to delete without asking).\n";
        return 1;
    }
    if (command.ValueName) {
        if (!registry.DeleteValue(key.Hive, key.Path, *command.ValueName)) {
            err << NotFoundMessage << "\n";
            return 1;
        }
    } else if (command.AllValues) {
        // /va deletes the values one by one inside one transaction, leaving the key and its
        // subkeys in place.
        registry.RunInTransaction(key.Hive, [&] {
            for (const auto& [name, value] : registry.EnumValues(key.Hive, key.Path))
                registry.DeleteValue(key.Hive, key.Path, name);
        });
    } else if (!registry.DeleteKey(key.Hive, key.Path)) {
        err << NotFoundMessage << "\n";
        return 1;
    }
    out << Done << "\n";
    return 0;
}

int Export(IRegistry& registry, const TRegCommand& command, std::ostream& out, std::ostream& err,
           const TConfirm& confirm) {
    const TRegKeyName& key = command.Key;
    if (!registry.KeyExists(key.Hive, key.Path)) {
        err << NotFoundMessage << "\n";
        return 1;
    }
    std::error_code ec;
    // With the error_code overload, a failed check counts as "does not exist" instead of throwing.
    if (std::filesystem::exists(command.File, ec) &&
        !Permitted(command, confirm, "File " + command.File + " already exists. Overwrite (Yes/No)? ")) {
        err << "ERROR: The file " << command.File
            << " exists and was not overwritten (add /y to overwrite it).\n";
        return 1;
    }
    // The text is built before the file is opened with trunc, so an ERegExportError for a name
    // with a line break leaves an existing file as it was.
    const std::string text = ExportRegFile(registry, key);
    std::ofstream file(command.File, std::ios::binary | std::ios::trunc);
    file << text;
    // Closing flushes the stream, so checking the state after close also catches a write that
    // failed during the flush.
    file.close();
    if (!file) {
        err << "ERROR: Cannot write the file " << command.File << "\n";
        return 1;
    }
    out << Done << "\n";
    return 0;
}

int Import(IRegistry& registry, const TRegCommand& command, std::ostream& out, std::ostream& err) {
    std::ifstream file(command.File, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    // The whole file is read before parsing. A failed open or read, or a path naming a directory,
    // is reported as unreadable.
    if (!file || std::filesystem::is_directory(command.File)) {
        err << "ERROR: Cannot read the file " << command.File << "\n";
        return 1;
    }
    try {
        // ERegFileError messages start with "line N: ", so the error reads "ERROR: FILE: line N:
        // ...".
        ImportRegFile(registry, text.str());
    } catch (const ERegFileError& e) {
        err << "ERROR: " << command.File << ": " << e.what() << "\n";
        return 1;
    }
    out << Done << "\n";
    return 0;
}

} // namespace

int RunRegCommand(IRegistry& registry, const TRegCommand& command, std::ostream& out, std::ostream& err,
                  const TConfirm& confirm) {
    try {
        switch (command.Operation) {
        case TRegOperation::Query:
            return Query(registry, command, out, err);
        case TRegOperation::Add:
            return Add(registry, command, out, err, confirm);
        case TRegOperation::Delete:
            return Delete(registry, command, out, err, confirm);
        case TRegOperation::Export:
            return Export(registry, command, out, err, confirm);
        case TRegOperation::Import:
            return Import(registry, command, out, err);
        case TRegOperation::Help:
            out << RegUsage();
            return 0;
        }
    } catch (const std::exception& e) {
        err << "ERROR: " << e.what() << "\n";
    }
    // Reached after a caught exception, and for an Operation value outside the listed cases.
    return 1;
}

int RunCvreg(IRegistry& registry, const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
             const TConfirm& confirm) {
    TRegCommand command;
    try {
        command = ParseRegCommandLine(args);
    } catch (const EInvalidKeyName& e) {
        err << "ERROR: " << e.what() << "\n";
        return 1;
    } catch (const EInvalidSyntax& e) {
        err << "ERROR: " << e.what() << "\nType \"cvreg /?\" for usage.\n";
        return 1;
    }
    return RunRegCommand(registry, command, out, err, confirm);
}

} // namespace cv::reg
