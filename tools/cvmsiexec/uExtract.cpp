#include "uExtract.h"

#include <glib.h>

#include <memory>
#include <sstream>
#include <stdexcept>

namespace cv {
namespace {

const char* const Extractor = "msiextract";

struct TGFree {
    void operator()(gpointer memory) const { g_free(memory); }
};
using TGText = std::unique_ptr<gchar, TGFree>;

struct TGErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using TGError = std::unique_ptr<GError, TGErrorFree>;

// Runs msiextract with args and returns what it wrote to standard output.
std::string RunExtractor(std::vector<std::string> args) {
    args.insert(args.begin(), Extractor);
    std::vector<gchar*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    gchar* rawOut = nullptr;
    gchar* rawErr = nullptr;
    gint status = 0;
    GError* rawError = nullptr;
    const gboolean ran = g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                                      &rawOut, &rawErr, &status, &rawError);
    TGText out(rawOut), err(rawErr);
    TGError error(rawError);
    if (!ran)
        throw std::runtime_error(std::string("Cannot run ") + Extractor + ": " + error->message);
    GError* statusError = nullptr;
    if (!g_spawn_check_wait_status(status, &statusError)) {
        TGError failed(statusError);
        std::string message = std::string(Extractor) + " failed: " + failed->message;
        if (err && *err.get())
            message += ": " + std::string(err.get());
        throw std::runtime_error(message);
    }
    return out ? std::string(out.get()) : std::string();
}

} // namespace

std::vector<std::filesystem::path> ListPackageFiles(const std::string& package) {
    std::istringstream listing(RunExtractor({"--list", package}));
    std::vector<std::filesystem::path> files;
    for (std::string line; std::getline(listing, line);) {
        if (line.empty())
            continue;
        const std::filesystem::path path(line);
        bool safe = path.is_relative();
        for (const auto& part : path)
            safe = safe && part != "..";
        // The package's own directory names must never reach beyond the folder it is unpacked in.
        if (!safe)
            throw std::runtime_error("The package names a file outside its folder: " + line);
        files.push_back(path.lexically_normal());
    }
    return files;
}

void ExtractPackageFiles(const std::string& package, const std::filesystem::path& folder) {
    RunExtractor({"--directory", folder.string(), package});
}

} // namespace cv
