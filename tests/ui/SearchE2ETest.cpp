// The real cvupdater in a throw-away profile: a check from the command line against cvdemo-server,
// and the start-up list from the cached document with every product's lines in the log.
#include "core/uServices.h"
#include "core/uUReg.h"
#include "platform/linux/TLinuxSystem.h"
#include "platform/linux/TSqliteRegistry.h"
#include "support/TChildProcess.h"
#include "support/TTempProfile.h"

#include <gmock/gmock.h>

#include <csignal>
#include <filesystem>
#include <sstream>

using namespace cv;
using namespace cv::test;
using ::testing::Contains;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

namespace {

// The helper programs are started from the build's binary folder.
const std::string BinDir = CV_BIN_DIR;
// The settings key under which cvreg writes the updater's values, in registry path form.
const std::string SettingsKey = "HKCU\\Software\\Calvarin\\UPDATER";

class SearchE2E : public ::testing::Test {
protected:
    // The updater's data folder inside the temporary profile. The log and the cached update
    // document are both kept there.
    fs::path DataFolder() const { return FProfile.DataHome() / "Calvarin" / "CVUpdater"; }
    // Returns an empty string while the log does not exist yet, so polling before the updater
    // writes it neither throws nor fails. The error_code overload keeps a filesystem error from
    // throwing.
    std::string Log() const {
        std::error_code ignored;
        const fs::path path = DataFolder() / "CVUpdater.log";
        return fs::exists(path, ignored) ? ReadFileText(path) : std::string();
    }
    // The log's texts at a level, without time stamps.
    std::vector<std::string> Lines(const std::string& level) const {
        std::vector<std::string> lines;
        std::istringstream in(Log());
        // A line matches when it holds the level in brackets followed by a tab, and the text after
        // the tab is kept. For example, "...[INFO]\tIdentified 1 installable updates." yields
        // "Identified 1 installable updates.".
        const std::string marker = "[" + level + "]\t";
        for (std::string line; std::getline(in, line);) {
            // A trailing carriage return is stripped, so lines written with CRLF endings compare
            // equal to the expected texts.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (const auto at = line.find(marker); at != std::string::npos)
                lines.push_back(line.substr(at + marker.size()));
        }
        return lines;
    }
    bool LogHas(const std::string& text) const { return Log().find(text) != std::string::npos; }

    // cvreg add on the updater's settings key.
    void SetValue(const std::string& name, const std::string& type, const std::string& data) {
        // /f overwrites an existing value. A nonzero exit fails the step and names the value.
        TChildProcess reg({BinDir + "/cvreg", "add", SettingsKey, "/v", name, "/t", type, "/d", data, "/f"});
        ASSERT_EQ(reg.Wait(), 0) << name;
    }
    // The settings every run here starts with: no first-run notice, the given server, DEBUG lines.
    void Prepare(const std::string& serverUrl, bool automatic) {
        SetValue("icheck", "REG_DWORD", "1");
        SetValue("updateserverurl", "REG_SZ", serverUrl);
        SetValue("automaticupdate", "REG_DWORD", automatic ? "1" : "0");
        // Log level 0 produces the DEBUG lines the start-up test reads. The product version is the
        // one that appears in the client query checked in the first test.
        SetValue("loglevel", "REG_DWORD", "0");
        SetValue("productversion", "REG_SZ", "1.0.3.12");
    }
    void Stop(TChildProcess& updater) {
        // The updater must exit with code 0 on SIGTERM.
        updater.Signal(SIGTERM);
        EXPECT_EQ(updater.Wait(), 0);
    }

    TTempProfile FProfile;
};

// Three products: the first and third share an upgrade code with versions 6.18.0 and 6.20.0, and
// the second has a release date far in the future. The start-up test expects the first to be
// installable, the second skipped, and the third installable with the older entry removed, leaving
// 1 of 3.
const char* const Document = R"(<?xml version="1.0" encoding="UTF-8"?>
<Products>
  <Product><Name>CVbridge</Name><UpgradeCode>{8E2B1A2C-7A41-4C55-9B1E-2F3D4C5B6A70}</UpgradeCode>
    <Version>6.18.0</Version><URL>http://127.0.0.1/CVbridge-6.18.0.msi</URL></Product>
  <Product><Name>Address Book</Name><UpgradeCode>{11111111-2222-3333-4444-555555555555}</UpgradeCode>
    <Version>2.1.0</Version><ReleaseDate>01.01.2099</ReleaseDate>
    <URL>http://127.0.0.1/AddressBook.msi</URL></Product>
  <Product><Name>CVbridge</Name><UpgradeCode>{8E2B1A2C-7A41-4C55-9B1E-2F3D4C5B6A70}</UpgradeCode>
    <Version>6.20.0</Version><URL>http://127.0.0.1/CVbridge-6.20.0.msi</URL></Product>
</Products>
)";

TEST_F(SearchE2E, NowFetchesTheDocumentWithTheClientQueryAndStoresTheTime) {
    if (!TLinuxSystem().IsConnected())
        GTEST_SKIP() << "this machine reports no network connection, so every check ends at once";
    const fs::path site = FProfile.Root() / "site";
    fs::create_directories(site);
    WriteFileText(site / "update.xml", Document);
    TChildProcess server({BinDir + "/cvdemo-server", "--time-limit", "120", site.string()});
    // The demo server's first output line is "listening on " followed by its base URL. Each
    // request then adds one line.
    const std::optional<std::string> listening = server.ReadLine();
    ASSERT_TRUE(listening && listening->starts_with("listening on ")) << listening.value_or("(nothing)");
    // The base URL gets "update.xml" appended directly, which yields the /update.xml request
    // checked below.
    const std::string baseUrl = listening->substr(std::string("listening on ").size());
    Prepare(baseUrl + "update.xml", false);

    TChildProcess updater({BinDir + "/cvupdater", "--now"});
    // The next server line records the updater's request: the path, the client and version query,
    // and status 200.
    const std::optional<std::string> request = server.ReadLine();
    ASSERT_TRUE(request);
    EXPECT_THAT(*request, testing::StartsWith(
                              "GET /update.xml?client=com.calvarin.updater.olcv1&version=1.0.3.12 200"));
    ASSERT_TRUE(WaitFor([&] { return LogHas("Identified "); })) << Log();
    EXPECT_THAT(Lines("INFO"), Contains("About to load update information from " + baseUrl + "update.xml"));
    EXPECT_THAT(Lines("INFO"), Contains("Identified 1 installable updates."));
    // The stored-time line is awaited on its own, apart from the search's result line, before the
    // updater is stopped.
    ASSERT_TRUE(WaitFor([&] { return LogHas("Successfully stored last update check time."); })) << Log();
    Stop(updater);

    TSqliteRegistry registry;
    // The check time is read through a SQLite registry that is put into the services only for this
    // read. The services are then reset to a default TServices.
    Services().Registry = &registry;
    const TDateTime stored = TUReg().ReadDateTime("", "lastupdatecheck");
    Services() = TServices{};
    // The stored time must be later than the fixed reference encoded here, so an actual check time
    // was written and not an empty value.
    EXPECT_GT(stored.Value(), TDateTime::Encode(2020, 1, 1).Value());
    EXPECT_TRUE(fs::exists(DataFolder() / "update.xml"));
}

TEST_F(SearchE2E, StartUpReadsTheCachedDocumentAndLogsEveryProduct) {
    fs::create_directories(DataFolder());
    WriteFileText(DataFolder() / "update.xml", Document);
    // The server URL is set, but this test starts no server, so the list can only come from the
    // cached document.
    Prepare("http://127.0.0.1:9/update.xml", false);

    TChildProcess updater({BinDir + "/cvupdater"});
    ASSERT_TRUE(WaitFor([&] { return LogHas("Identified "); })) << Log();
    Stop(updater);

    const std::vector<std::string> debug = Lines("DEBUG");
    EXPECT_THAT(debug, Contains("About to parse existing update info document at " +
                                (DataFolder() / "update.xml").string()));
    // Each product's "Checking" line is followed by its verdict.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Checking CVbridge {8E2B1A2C-7A41-4C55-9B1E-2F3D4C5B6A70}...", "... done, can be installed."},
        {"Checking Address Book {11111111-2222-3333-4444-555555555555}...", "... done, skipping."},
        {"Checking CVbridge {8E2B1A2C-7A41-4C55-9B1E-2F3D4C5B6A70}...",
         "... done, can be installed, removing older version from list."},
    };
    std::vector<std::pair<std::string, std::string>> seen;
    // For each "Checking " line, the first later "... done, " line is its verdict. A Checking line
    // with no such line gets an empty verdict, and the comparison then fails.
    for (std::size_t i = 0; i < debug.size(); ++i) {
        if (!debug[i].starts_with("Checking "))
            continue;
        std::string verdict;
        for (std::size_t j = i + 1; j < debug.size() && verdict.empty(); ++j)
            if (debug[j].starts_with("... done, "))
                verdict = debug[j];
        seen.emplace_back(debug[i], verdict);
    }
    EXPECT_EQ(seen, expected) << Log();
    // 3 are found and 1 is identified: the two entries with one upgrade code reduce to the newer
    // one, and the second product is skipped.
    EXPECT_THAT(Lines("INFO"), Contains("Found 3 possible updates."));
    EXPECT_THAT(Lines("INFO"), Contains("Identified 1 installable updates."));
}

// The demo content with real packages: what cvmsiexec installed decides whether the demo tool's
// newer version is offered.
TEST_F(SearchE2E, InstalledPackagesDecideWhatTheDemoServerOffers) {
    if (!TLinuxSystem().IsConnected())
        GTEST_SKIP() << "this machine reports no network connection, so every check ends at once";
    // Each case installs one version of the demo tool, then expects that tool's verdict and the
    // total count of installable updates.
    struct Case {
        std::string installed;
        std::string toolVerdict;
        std::string identified;
    };
    for (const Case& c :
         {Case{"CVDemoTool-1.0.0.msi", "... done, can be installed.", "Identified 3 installable updates."},
          Case{"CVDemoTool-1.1.0.msi", "... done, skipping.", "Identified 2 installable updates."}}) {
        SCOPED_TRACE(c.installed);
        TTempProfile profile; // a fresh profile per case, inside the fixture's
        TChildProcess install(
            {BinDir + "/cvmsiexec", "/i", std::string(CV_DEMO_DIR) + "/" + c.installed, "/qn"});
        // The install must exit with 0 within 60 seconds before the server and the updater are
        // started.
        ASSERT_EQ(install.Wait(std::chrono::seconds(60)), 0);
        TChildProcess server({BinDir + "/cvdemo-server", "--base-url-token", "{{base-url}}", "--time-limit",
                              "120", CV_DEMO_DIR});
        const std::optional<std::string> listening = server.ReadLine();
        ASSERT_TRUE(listening && listening->starts_with("listening on ")) << listening.value_or("(nothing)");
        Prepare(listening->substr(std::string("listening on ").size()) + "update.xml", false);

        // The log is read from this case's profile, not from DataFolder(), which uses the
        // fixture's profile.
        const fs::path log = profile.DataHome() / "Calvarin" / "CVUpdater" / "CVUpdater.log";
        const auto logText = [&] {
            std::error_code ignored;
            return fs::exists(log, ignored) ? ReadFileText(log) : std::string();
        };
        TChildProcess updater({BinDir + "/cvupdater", "--now"});
        ASSERT_TRUE(WaitFor([&] { return logText().find("Identified ") != std::string::npos; })) << logText();
        Stop(updater);
        const std::string text = logText();
        // The verdict is the first "... done, " after the demo tool's Checking line.
        const std::size_t checking = text.find("Checking Calvarin Demo Tool {");
        ASSERT_NE(checking, std::string::npos) << text;
        const std::size_t verdict = text.find("... done, ", checking);
        ASSERT_NE(verdict, std::string::npos) << text;
        // The text runs up to the next carriage return. If none follows, find returns npos and
        // substr keeps the rest of the log.
        EXPECT_EQ(text.substr(verdict, text.find('\r', verdict) - verdict), c.toolVerdict) << text;
        // With 1.0.0 installed, the tool is offered and 3 updates are installable. With 1.1.0
        // installed, it is skipped and 2 are installable.
        EXPECT_NE(text.find(c.identified), std::string::npos) << text;
    }
}

} // namespace
