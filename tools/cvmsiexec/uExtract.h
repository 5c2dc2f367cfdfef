// The package's files, listed and extracted by msitools' msiextract.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace cv {

// The files msiextract would write, relative to its target folder. Throws std::runtime_error when
// msiextract fails or a path would leave the target folder.
std::vector<std::filesystem::path> ListPackageFiles(const std::string& package);
// Writes the files below folder. Throws std::runtime_error when msiextract fails.
void ExtractPackageFiles(const std::string& package, const std::filesystem::path& folder);

} // namespace cv
