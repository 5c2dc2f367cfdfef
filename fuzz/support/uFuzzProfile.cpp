/*
 * Builds the environment the fuzz targets share: one temporary folder per process that HOME, the
 * XDG variables and the machine folder point into, with the application's paths formed from it,
 * plus helpers that empty the registry between inputs, split input bytes into arguments, and stand
 * in for the clock, the timers and the fatal stop. Profile() makes that folder once, on its first
 * call, so it has to run before anything reads those variables or the application's paths; the
 * destructor removes the whole tree.
 */
#include "support/uFuzzProfile.h"

#include "core/uLogger.h"
#include "core/uPaths.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

namespace cv::fuzz {
namespace {

std::filesystem::path TemporaryParent() {
    // A set but empty TMPDIR falls through to /dev/shm, then to the system's temporary folder.
    if (const char* tmp = std::getenv("TMPDIR"); tmp && *tmp)
        return tmp;
    std::error_code error;
    // The error_code overload keeps a missing or unreadable /dev/shm from throwing.
    if (std::filesystem::is_directory("/dev/shm", error))
        return "/dev/shm";
    return std::filesystem::temp_directory_path();
}

void SetVariable(const char* name, const std::filesystem::path& value) {
    // The folder exists before the variable names it, and the 1 overwrites any value inherited
    // from the caller.
    std::filesystem::create_directories(value);
    setenv(name, value.c_str(), 1);
}

// Keeps interval and enabled state for whoever reads them back, but drops the callback, so no
// timer ever fires.
class TIdleTimer final : public ITimer {
public:
    void SetInterval(std::uint32_t ms) override { FInterval = ms; }
    std::uint32_t Interval() const override { return FInterval; }
    void SetEnabled(bool enabled) override { FEnabled = enabled; }
    bool Enabled() const override { return FEnabled; }
    void SetOnTimer(std::function<void()>) override {}

private:
    std::uint32_t FInterval = 1000;
    bool FEnabled = false;
};

} // namespace

TFuzzProfile::TFuzzProfile() {
    // mkdtemp replaces the six X's in place, which is why the pattern is a mutable string and
    // FRoot is taken from it only afterwards.
    std::string pattern = (TemporaryParent() / "cvfuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("Cannot make a temporary folder in " + TemporaryParent().string());
    FRoot = pattern;
    SetVariable("HOME", FRoot / "home");
    SetVariable("XDG_CONFIG_HOME", FRoot / "config");
    SetVariable("XDG_DATA_HOME", FRoot / "data");
    SetVariable("XDG_RUNTIME_DIR", FRoot / "runtime");
    // The runtime folder is limited to its owner.
    std::filesystem::permissions(FRoot / "runtime", std::filesystem::perms::owner_all);
    SetVariable("CALVARIN_MACHINE_DIR", FRoot / "machine");
    InitAppPaths((FRoot / "bin").string(), (FRoot / "data").string());
    std::filesystem::create_directories(AppPaths().DataFolder);
    std::filesystem::create_directories(AppPaths().DownloadFolder);
    Logger().SetThreshold(llError + 1);
}

TFuzzProfile::~TFuzzProfile() {
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::filesystem::remove_all(FRoot, ignored);
}

std::string TFuzzProfile::Write(const std::filesystem::path& path, std::string_view bytes) const {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    // Checking the flush makes a short write fail here, before a target reads the file back.
    if (!file.write(bytes.data(), static_cast<std::streamsize>(bytes.size())) || !file.flush())
        throw std::runtime_error("Cannot write " + path.string());
    return path.string();
}

TFuzzProfile& Profile() {
    static TFuzzProfile profile;
    return profile;
}

void ClearRegistry(IRegistry& registry) {
    for (THive hive : {THive::CurrentUser, THive::LocalMachine, THive::ClassesRoot, THive::Users}) {
        // Sub-keys first, then the values on each root itself; the roots stay.
        for (const std::string& key : registry.EnumSubKeys(hive, ""))
            registry.DeleteKey(hive, key);
        for (const auto& value : registry.EnumValues(hive, ""))
            registry.DeleteValue(hive, "", value.first);
    }
}

std::vector<std::string> Arguments(std::string_view bytes) {
    std::vector<std::string> args;
    if (bytes.empty())
        return args;
    // Each NUL ends one argument, so "a\0b" gives "a" and "b", "a\0" gives "a" and "", and empty
    // bytes give no argument at all.
    for (std::size_t start = 0;;) {
        const std::size_t end = bytes.find('\0', start);
        args.emplace_back(bytes.substr(start, end - start));
        if (end == std::string_view::npos)
            return args;
        start = end + 1;
    }
}

TDateTime TFixedClock::Now() const {
    return TDateTime::Encode(2026, 12, 1, 9, 0, 0);
}

std::unique_ptr<ITimer> TFixedClock::CreateTimer() {
    return std::make_unique<TIdleTimer>();
}

void TAbortingFatalStop::Stop(const std::string& text) {
    std::fprintf(stderr, "fatal stop: %s\n", text.c_str());
    // Aborting makes the fuzzer keep the input as a finding.
    std::abort();
}

} // namespace cv::fuzz
