// The package's files, listed and extracted by msitools' msiextract.
#pragma once

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace cv {

// msiextract did not succeed; Crashed when a signal ended it or it was still running after its time
// limit (a damaged package can make it wait forever).
class EExtractorFailed : public std::runtime_error {
public:
    EExtractorFailed(const std::string& message, bool crashed)
        : std::runtime_error(message), Crashed(crashed) {}
    bool Crashed;
};

// What msiextract writes to standard error (warnings of libmsi, libgsf and GLib), line by line.
using TDiagnostic = std::function<void(const std::string&)>;

// The files msiextract would write, relative to its target folder, each once. Throws
// EExtractorFailed when msiextract fails, std::runtime_error when a path would leave the target
// folder.
std::vector<std::filesystem::path> ListPackageFiles(const std::string& package,
                                                    const TDiagnostic& onDiagnostic);
// Writes the files below folder. Throws EExtractorFailed when msiextract fails.
void ExtractPackageFiles(const std::string& package, const std::filesystem::path& folder,
                         const TDiagnostic& onDiagnostic);

} // namespace cv
