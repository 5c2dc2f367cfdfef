// A .reg file as cvreg's import reads it into the registry, all of it or nothing. What an import
// wrote must survive an export and a second import unchanged: export writes the form import reads.
#include "platform/linux/TSqliteRegistry.h"
#include "support/uFuzzProfile.h"
#include "tools/cvreg/uRegExport.h"
#include "tools/cvreg/uRegImport.h"

#include <cstdio>
#include <cstdlib>

using namespace cv;
using namespace cv::reg;

namespace {

// The export of every key directly below the hives' roots.
std::vector<std::string> ExportAll(IRegistry& registry) {
    std::vector<std::string> files;
    for (THive hive : {THive::CurrentUser, THive::LocalMachine, THive::ClassesRoot, THive::Users}) {
        for (const std::string& key : registry.EnumSubKeys(hive, ""))
            files.push_back(ExportRegFile(registry, {hive, key}));
    }
    return files;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Profile();
    static TSqliteRegistry registry;
    fuzz::ClearRegistry(registry);
    try {
        ImportRegFile(registry, fuzz::Text(data, size));
    } catch (const ERegFileError&) {
        return 0;
    } catch (const ERegistryError&) {
        return 0; // a change the registry refuses, such as deleting a hive's root
    }

    const std::vector<std::string> exported = ExportAll(registry);
    fuzz::ClearRegistry(registry);
    for (const std::string& file : exported) {
        try {
            ImportRegFile(registry, file);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "An exported file does not import: %s\n%s\n", e.what(), file.c_str());
            std::abort();
        }
    }
    if (ExportAll(registry) != exported) {
        std::fprintf(stderr, "A second export differs from the first:\n");
        for (const std::string& file : exported)
            std::fprintf(stderr, "%s\n", file.c_str());
        std::abort();
    }
    return 0;
}
