#include "uExtract.h"

#include "uChildProcess.h"

#include <sys/wait.h>

#include <chrono>
#include <set>
#include <sstream>
#include <stdexcept>

namespace cv {
namespace {

const char* const Extractor = "msiextract";

// Listing reads only the tables; extracting may unpack a large cabinet.
constexpr std::chrono::seconds ListTimeLimit{60};
constexpr std::chrono::minutes ExtractTimeLimit{30};

// Runs msiextract with args and returns what it wrote to standard output; its standard error goes to
// onDiagnostic.
std::string RunExtractor(const std::vector<std::string>& args, const TDiagnostic& onDiagnostic,
                         std::chrono::milliseconds timeLimit) {
    const TChildOutcome outcome = RunProgram(Extractor, args, onDiagnostic, timeLimit);
    if (outcome.TimedOut || WIFSIGNALED(outcome.Status))
        throw EExtractorFailed(std::string(Extractor) + " failed: " + outcome.Failure(), true);
    if (const std::string failure = outcome.Failure(); !failure.empty())
        throw EExtractorFailed(std::string(Extractor) + " failed: " + failure, false);
    return outcome.Output;
}

} // namespace

std::vector<std::filesystem::path> ListPackageFiles(const std::string& package,
                                                    const TDiagnostic& onDiagnostic) {
    std::istringstream listing(RunExtractor({"--list", package}, onDiagnostic, ListTimeLimit));
    std::vector<std::filesystem::path> files;
    std::set<std::filesystem::path> seen;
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
        // Two components may install the same file: it is one file all the same.
        if (seen.insert(path.lexically_normal()).second)
            files.push_back(path.lexically_normal());
    }
    return files;
}

void ExtractPackageFiles(const std::string& package, const std::filesystem::path& folder,
                         const TDiagnostic& onDiagnostic) {
    RunExtractor({"--directory", folder.string(), package}, onDiagnostic, ExtractTimeLimit);
}

} // namespace cv
