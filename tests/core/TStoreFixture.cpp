/*
 * Sets up the SQLite-backed settings store and a log capture in a temporary profile and registers
 * every fake service. Helpers read the log without time stamps, read and write raw store values,
 * and make the store refuse writes of one value name. In the constructor, the data home goes into
 * the system fake before InitAppPaths reads it. The services point at members of this object, so
 * they stay valid only while the fixture lives.
 */
#include "TStoreFixture.h"

#include "core/uConfig.h"
#include "core/uLogger.h"
#include "core/uPaths.h"
#include "core/uUReg.h"

#include <filesystem>
#include <sqlite3.h>
#include <stdexcept>

namespace cv::test {

TStoreFixture::TStoreFixture() {
    // The profile's data home serves as the app data, so every derived path lands inside the
    // temporary profile; the machine reports no connection.
    FSystem.AppData = FProfile.DataHome().string();
    FSystem.Connected = false;
    InitAppPaths("/opt/calvarin/bin", FSystem.AppData);
    std::filesystem::create_directories(AppPaths().DownloadFolder);

    Services().Registry = &FRegistry;
    Services().FatalStop = &FStop;
    Services().MessageBox = &FBoxes;
    Services().Clock = &FClock;
    Services().System = &FSystem;
    Services().AddressProbe = &FAddressProbe;
    Services().Autostart = &FAutostart;

    // The debug threshold lets every level reach the capture, and the reset drops output from
    // before this test.
    Logger().SetThreshold(llDebug);
    Logger().SetForceFlush(false);
    FLog.Reset();
}

TStoreFixture::~TStoreFixture() = default;

std::string TStoreFixture::Key(const std::string& section) {
    return TUReg::SectionPath(section);
}

// Splits on CR LF and keeps each line from its first " [" on, dropping the time stamp; for
// example, "T [INFO]\tx" gives "[INFO]\tx". A line without " [" stays whole, and text after the
// last CR LF is left out.
std::vector<std::string> TStoreFixture::LogLines() const {
    std::vector<std::string> lines;
    const std::string text = FLog.Text();
    std::size_t begin = 0;
    for (std::size_t end = text.find("\r\n"); end != std::string::npos; end = text.find("\r\n", begin)) {
        const std::string line = text.substr(begin, end - begin);
        const std::size_t level = line.find(" [");
        lines.push_back(level == std::string::npos ? line : line.substr(level + 1));
        begin = end + 2;
    }
    return lines;
}

// Keeps the lines that start with "[LEVEL]" and a tab and strips that prefix; the brackets and tab
// add three characters, so for "INFO" seven are dropped.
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

void TStoreFixture::RefuseWritesOf(const std::string& valueName) {
    // Make sure the hive's database exists, then teach it to refuse.
    SetRaw("", "refusal-armed", TRegValue::Dword(1));
    sqlite3* db = nullptr;
    // The handle is closed even when opening fails, as SQLite requires.
    if (sqlite3_open(FRegistry.HivePath(HKCU).c_str(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        throw std::runtime_error("cannot open the hive");
    }
    // %Q quotes the name as an SQL string literal. Two triggers, one for INSERT and one for
    // UPDATE, abort any write to vals whose name matches without regard to case. The counter keeps
    // trigger names unique across repeated calls.
    char* quoted = sqlite3_mprintf("%Q", valueName.c_str());
    std::string sql;
    for (const char* event : {"INSERT", "UPDATE"})
        sql += "CREATE TRIGGER refuse_" + std::to_string(++FRefusals) + " BEFORE " + event +
               " ON vals WHEN NEW.name = " + quoted +
               " COLLATE NOCASE BEGIN SELECT RAISE(ABORT, 'write refused'); END;";
    sqlite3_free(quoted);
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
    if (rc != SQLITE_OK)
        throw std::runtime_error("cannot install the refusal");
}

} // namespace cv::test
