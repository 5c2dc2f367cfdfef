// What the fuzz targets share: a throw-away profile for the targets that reach the settings store or
// the file system, and the answers of the services that the machine cannot give a fuzzer (time).
#pragma once

#include "core/IClock.h"
#include "core/IMessageBox.h"
#include "core/ITimer.h"
#include "platform/IRegistry.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace cv::fuzz {

// HOME, the XDG folders and CALVARIN_MACHINE_DIR point into one temporary folder, and the updater's
// paths are formed from it. The folder lies on tmpfs where there is one (TMPDIR wins), so that the
// settings store's syncs cost nothing; it is removed when the process ends normally. The log is
// silenced: a long run would otherwise fill the disk with the inputs' texts.
class TFuzzProfile {
public:
    TFuzzProfile();
    ~TFuzzProfile();
    TFuzzProfile(const TFuzzProfile&) = delete;
    TFuzzProfile& operator=(const TFuzzProfile&) = delete;

    const std::filesystem::path& Root() const { return FRoot; }
    // Writes the bytes to the file (replacing it) and returns its path.
    std::string Write(const std::filesystem::path& path, std::string_view bytes) const;

private:
    std::filesystem::path FRoot;
};

// The process's profile, made at the first call, before anything reads the environment.
TFuzzProfile& Profile();

// Deletes every key and value of every hive: each input starts from the same registry.
void ClearRegistry(IRegistry& registry);

// The bytes as text.
inline std::string Text(const std::uint8_t* data, std::size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}

// The texts between NUL bytes, as a program's arguments arrive (an argument cannot hold a NUL).
std::vector<std::string> Arguments(std::string_view bytes);

// A fixed moment, 1 December 2026 at 09:00; the updater's timers are made and never fire.
class TFixedClock final : public IClock, public ITimerFactory {
public:
    TDateTime Now() const override;
    std::uint64_t TickCount() const override { return 3'600'000; }
    std::unique_ptr<ITimer> CreateTimer() override;
};

// A fatal stop is a finding: the updater ends there, and no input may lead to it.
class TAbortingFatalStop final : public IFatalStop {
public:
    void Stop(const std::string& text) override;
};

} // namespace cv::fuzz
