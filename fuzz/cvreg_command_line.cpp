// cvreg's command line, run as cvreg runs it against a registry that holds a few values of each
// type. The input's arguments are separated by NUL bytes. The files of export and import are
// redirected into the fuzzer's profile: an input must not name files on the machine. Whatever a
// command left in the registry and export writes must import again.
#include "platform/linux/TSqliteRegistry.h"
#include "support/uFuzzProfile.h"
#include "tools/cvreg/uRegCommands.h"
#include "tools/cvreg/uRegExport.h"
#include "tools/cvreg/uRegImport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

using namespace cv;
using namespace cv::reg;

namespace {

const std::string ImportText = "Windows Registry Editor Version 5.00\r\n\r\n"
                               "[HKEY_CURRENT_USER\\Software\\Calvarin\\Imported]\r\n"
                               "\"Name\"=\"Value\"\r\n"
                               "\"Number\"=dword:0000002a\r\n";

void FillRegistry(IRegistry& registry) {
    const std::string key = "Software\\Calvarin\\UPDATER";
    registry.CreateKey(THive::CurrentUser, key + "\\BLACKLIST");
    registry.SetValue(THive::CurrentUser, key, "", TRegValue::String("default"));
    registry.SetValue(THive::CurrentUser, key, "updateserverurl", TRegValue::String("http://127.0.0.1/"));
    registry.SetValue(THive::CurrentUser, key, "path", TRegValue::String("%HOME%\\x", TRegType::ExpandSz));
    registry.SetValue(THive::CurrentUser, key, "loglevel", TRegValue::Dword(1));
    registry.SetValue(THive::CurrentUser, key, "data", TRegValue::Binary({0, 0xff, 0x10}));
    registry.SetValue(THive::CurrentUser, key, "list", TRegValue::MultiString({"a", "b"}));
    registry.CreateKey(THive::LocalMachine, "Software\\Calvarin");
}

void CheckExportImports(IRegistry& registry) {
    std::vector<std::string> files;
    for (THive hive : {THive::CurrentUser, THive::LocalMachine, THive::ClassesRoot, THive::Users}) {
        for (const std::string& key : registry.EnumSubKeys(hive, "")) {
            try {
                files.push_back(ExportRegFile(registry, {hive, key}));
            } catch (const ERegExportError&) {
                // A name with a line break is refused, never written into a broken file.
            }
        }
    }
    fuzz::ClearRegistry(registry);
    for (const std::string& file : files) {
        try {
            ImportRegFile(registry, file);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "An exported file does not import: %s\n%s\n", e.what(), file.c_str());
            std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path importFile = fuzz::Profile().Root() / "import.reg";
    static const std::filesystem::path exportFile = fuzz::Profile().Root() / "export.reg";
    static TSqliteRegistry registry;
    static const bool written = [] {
        fuzz::Profile().Write(importFile, ImportText);
        return true;
    }();
    (void)written;
    fuzz::ClearRegistry(registry);
    FillRegistry(registry);
    std::error_code ignored;
    std::filesystem::remove(exportFile, ignored);

    const std::vector<std::string> args = fuzz::Arguments(fuzz::Text(data, size));
    TRegCommand command;
    try {
        command = ParseRegCommandLine(args);
    } catch (const EInvalidKeyName&) {
        return 0;
    } catch (const EInvalidSyntax&) {
        return 0;
    }
    if (command.Operation == TRegOperation::Export)
        command.File = exportFile.string();
    if (command.Operation == TRegOperation::Import)
        command.File = importFile.string();
    std::ostringstream out, err;
    const int code = RunRegCommand(registry, command, out, err, nullptr);
    // Exit 0 for done, 1 with a message for not done.
    if (code != 0 && (code != 1 || err.str().rfind("ERROR: ", 0) != 0))
        std::abort();
    CheckExportImports(registry);
    return 0;
}
