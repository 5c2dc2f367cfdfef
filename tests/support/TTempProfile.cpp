/*
 * Builds per-test temporary folders with mkdtemp and removes them again. TTempDir owns a single
 * folder. TTempProfile creates fixed subfolders under its own folder and points HOME, the XDG
 * variables and CALVARIN_MACHINE_DIR at them. Set records each variable's previous value before
 * overwriting it, and the destructor restores or unsets every recorded variable before deleting
 * the tree. ReadFileText and WriteFileText move whole files as raw bytes and throw on failure.
 */
#include "support/TTempProfile.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace cv::test {

namespace {
std::filesystem::path MakeTempDir() {
    // mkdtemp replaces the trailing XXXXXX in place, so the pattern must be a writable buffer that
    // ends with exactly those six characters.
    std::string pattern = (std::filesystem::temp_directory_path() / "cvtest-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    return pattern;
}
} // namespace

TTempDir::TTempDir() : FPath(MakeTempDir()) {}

TTempDir::~TTempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(FPath, ec);
}

TTempProfile::TTempProfile() : FRoot(MakeTempDir()) {
    for (const auto& dir : {Home(), ConfigHome(), DataHome(), RuntimeDir(), MachineDir()})
        std::filesystem::create_directories(dir);
    // owner_all leaves the runtime folder at mode 0700, so only its owner can use it.
    std::filesystem::permissions(RuntimeDir(), std::filesystem::perms::owner_all);
    Set("HOME", Home());
    Set("XDG_CONFIG_HOME", ConfigHome());
    Set("XDG_DATA_HOME", DataHome());
    Set("XDG_RUNTIME_DIR", RuntimeDir());
    Set("CALVARIN_MACHINE_DIR", MachineDir());
}

void TTempProfile::Set(const char* name, const std::filesystem::path& value) {
    const char* old = std::getenv(name);
    // A variable that was absent is saved as nullopt, so the destructor unsets it instead of
    // setting it to an empty string.
    FSaved[name] = old ? std::optional<std::string>(old) : std::nullopt;
    setenv(name, value.c_str(), 1);
}

TTempProfile::~TTempProfile() {
    for (const auto& [name, value] : FSaved) {
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
    std::error_code ec;
    std::filesystem::remove_all(FRoot, ec);
}

std::string ReadFileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    std::ostringstream text;
    // Streaming rdbuf copies the whole file, NUL bytes included, because the stream was opened in
    // binary mode.
    text << in.rdbuf();
    return text.str();
}

void WriteFileText(const std::filesystem::path& path, const std::string& text) {
    // A bare file name has no parent path, so no folder is created for it.
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // The check comes after the write, so a file that failed to open and a write that failed both
    // throw.
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

} // namespace cv::test
