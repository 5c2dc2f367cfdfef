// Helpers for the translation tests: MO files written by hand and environment variables set for
// the length of a test.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace cv::test {

using TMessages = std::vector<std::pair<std::string, std::string>>;

// The bytes of an MO file holding messages (the header entry is added when none has an empty key),
// sorted by key as the format wants, without a hash table.
std::string BuildMo(TMessages messages, bool bigEndian = false);

// Writes the catalog for code beside the executable path exe, where the lookup searches on disk.
void WriteDiskCatalog(const std::filesystem::path& exe, const std::string& code, const TMessages& messages);

// Sets (or with nothing, removes) an environment variable and restores it afterwards.
class TEnvVar {
public:
    TEnvVar(std::string name, const std::optional<std::string>& value);
    ~TEnvVar();
    TEnvVar(const TEnvVar&) = delete;
    TEnvVar& operator=(const TEnvVar&) = delete;

private:
    std::string FName;
    std::optional<std::string> FSaved;
};

// The built updater, which carries the catalogs, and the folder of the compiled catalogs.
std::filesystem::path BuiltUpdater();
std::filesystem::path BuiltCatalog(const std::string& code);

} // namespace cv::test
