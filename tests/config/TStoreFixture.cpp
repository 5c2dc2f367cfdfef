#include "TStoreFixture.h"

#include "core/uConfig.h"
#include "core/uLogger.h"
#include "core/uPaths.h"
#include "core/uUReg.h"

#include <filesystem>

namespace cv::test {

namespace {

// The log is bound to its path once per process, so every test of the process shares one
// application-data folder, emptied before each test.
const std::filesystem::path& ProcessAppData() {
    static const TTempDir dir;
    return dir.Path();
}

} // namespace

TStoreFixture::TStoreFixture() {
    FSystem.AppData = ProcessAppData().string();
    InitAppPaths("/opt/calvarin/bin", FSystem.AppData);
    std::filesystem::remove_all(AppPaths().DataFolder);
    std::filesystem::create_directories(AppPaths().DownloadFolder);

    Services().Registry = &FRegistry;
    Services().FatalStop = &FStop;
    Services().MessageBox = &FBoxes;
    Services().Clock = &FClock;
    Services().System = &FSystem;
    Services().Autostart = &FAutostart;

    Config() = TConfig{};
    PreferIPv6 = false;
    Logger().SetThreshold(llDebug);
    Logger().SetForceFlush(false);
    WriteFileText(AppPaths().LogFilePath, "");
}

TStoreFixture::~TStoreFixture() {
    Services() = TServices{};
    Config() = TConfig{};
}

std::string TStoreFixture::Key(const std::string& section) {
    return TUReg::SectionPath(section);
}

std::vector<std::string> TStoreFixture::LogLines() const {
    std::vector<std::string> lines;
    const std::string text = ReadFileText(AppPaths().LogFilePath);
    std::size_t begin = 0;
    for (std::size_t end = text.find("\r\n"); end != std::string::npos; end = text.find("\r\n", begin)) {
        const std::string line = text.substr(begin, end - begin);
        const std::size_t level = line.find(" [");
        lines.push_back(level == std::string::npos ? line : line.substr(level + 1));
        begin = end + 2;
    }
    return lines;
}

std::vector<std::string> TStoreFixture::LogLines(const std::string& level) const {
    std::vector<std::string> lines;
    for (const std::string& line : LogLines())
        if (line.rfind("[" + level + "]\t", 0) == 0)
            lines.push_back(line.substr(level.size() + 3));
    return lines;
}

std::optional<TRegValue> TStoreFixture::Raw(const std::string& section, const std::string& name) {
    return FRegistry.GetValue(HKCU, Key(section), name);
}

void TStoreFixture::SetRaw(const std::string& section, const std::string& name, const TRegValue& value) {
    FRegistry.CreateKey(HKCU, Key(section));
    FRegistry.SetValue(HKCU, Key(section), name, value);
}

} // namespace cv::test
