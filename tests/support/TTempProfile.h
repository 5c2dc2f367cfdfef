// An isolated user profile for one test: HOME, the XDG folders and the machine folder point into a
// fresh temporary directory, which is removed (and the environment restored) afterwards.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace cv::test {

class TTempProfile {
public:
    TTempProfile();
    ~TTempProfile();
    TTempProfile(const TTempProfile&) = delete;
    TTempProfile& operator=(const TTempProfile&) = delete;

    const std::filesystem::path& Root() const { return FRoot; }
    std::filesystem::path Home() const { return FRoot / "home"; }
    std::filesystem::path ConfigHome() const { return FRoot / "config"; }
    std::filesystem::path DataHome() const { return FRoot / "data"; }
    std::filesystem::path RuntimeDir() const { return FRoot / "run"; }
    std::filesystem::path MachineDir() const { return FRoot / "machine"; }

private:
    void Set(const char* name, const std::filesystem::path& value);
    std::filesystem::path FRoot;
    std::map<std::string, std::optional<std::string>> FSaved;
};

// A fresh temporary directory, removed with the object.
class TTempDir {
public:
    TTempDir();
    ~TTempDir();
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;
    const std::filesystem::path& Path() const { return FPath; }

private:
    std::filesystem::path FPath;
};

std::string ReadFileText(const std::filesystem::path& path);
void WriteFileText(const std::filesystem::path& path, const std::string& text);

} // namespace cv::test
