// The real cvupdater in a throw-away profile, offscreen.
#include "core/uUReg.h"
#include "platform/linux/TFlockSingleInstanceLock.h"
#include "platform/linux/TSqliteRegistry.h"
#include "platform/linux/TXdgAutostart.h"

#include "support/TChildProcess.h"
#include "support/TTempProfile.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <tuple>

using namespace cv;
namespace fs = std::filesystem;

namespace {

// CV_BIN_DIR comes from the build, so the test runs the updater that was just built.
const std::string Updater = std::string(CV_BIN_DIR) + "/cvupdater";
// String-literal concatenation puts the build's version into the banner that every start logs
// first.
const std::string Banner = "CVUpdater v" CV_PROJECT_VERSION " starting.";
// Every registry check in these tests reads values under this key in the current-user hive.
const std::string Root = "Software\\Calvarin\\UPDATER";

// Counts matches that do not overlap, because each search resumes after the previous match;
// Count("aaaa", "aa") gives 2.
std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// Each test gets a fresh TTempProfile, so the log, data folder and registry start empty; all paths
// are derived from its data home.
class UpdaterRun : public ::testing::Test {
protected:
    fs::path DataFolder() const { return FProfile.DataHome() / "Calvarin" / "CVUpdater"; }
    fs::path LogFile() const { return DataFolder() / "CVUpdater.log"; }
    std::string Log() const {
        std::error_code ignored;
        // Returns an empty string while the log does not exist yet. The error_code overload keeps
        // exists from throwing during polling.
        return fs::exists(LogFile(), ignored) ? test::ReadFileText(LogFile()) : std::string();
    }
    // The banner is written once the process has passed the single-instance decision.
    bool WaitForBanner() {
        return test::WaitFor([&] { return Log().find(Banner) != std::string::npos; });
    }
    // The first start writes the configuration back; msilog is the last value it saves.
    bool WaitForConfigurationSaved() {
        return test::WaitFor(
            [] { return TSqliteRegistry().GetValue(THive::CurrentUser, Root, "msilog").has_value(); });
    }
    bool LockFree(const std::string& name = "CVUpdater") {
        TFlockSingleInstanceLock probe;
        // Probes the same named lock the updater takes: success means no running instance holds
        // it.
        return probe.Acquire(name);
    }

    test::TTempProfile FProfile;
};

// Only the log's lines, without their time stamps.
std::vector<std::string> Messages(const std::string& log) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < log.size()) {
        // Log lines end with CRLF. A last piece without one is taken to the end of the text, and a
        // trailing CRLF leaves no empty line behind.
        const std::size_t end = log.find("\r\n", start);
        const std::string line =
            log.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // The first 24 characters are the time stamp and its separator. Shorter lines are kept
        // whole.
        lines.push_back(line.size() > 24 ? line.substr(24) : line);
        if (end == std::string::npos)
            break;
        start = end + 2;
    }
    return lines;
}

} // namespace

TEST_F(UpdaterRun, FirstStartWritesTheBannerFirstAndMakesTheDownloadFolder) {
    test::TChildProcess updater({Updater});
    ASSERT_TRUE(WaitForBanner()) << Log();
    const std::vector<std::string> lines = Messages(Log());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "[INFO]\t" + Banner);
    // Checks that the file's first four characters are digits, i.e. that the time stamp leads the
    // line.
    EXPECT_EQ(Log().substr(0, 4).find_first_not_of("0123456789"), std::string::npos) << "time stamp first";
    EXPECT_TRUE(fs::is_directory(DataFolder() / "Temp"));
    // While the updater runs it holds the single-instance lock, so the probe must fail.
    EXPECT_FALSE(LockFree());

    updater.Signal(SIGTERM);
    EXPECT_EQ(updater.Wait(), 0);
}

TEST_F(UpdaterRun, FirstStartWarnsAboutEveryMissingSettingAndStoresItsDefault) {
    // The order matters: the warnings must appear in exactly this order right after the banner.
    const std::vector<std::string> settings = {
        "automaticupdate",     "updatecheckinterval", "retryinterval",   "updateserverurl",
        "updateuseproxy",      "updateproxyurl",      "updateproxyport", "updateuseproxyauth",
        "updateproxyusername", "updateproxypassword", "loglevel",        "logforceflush",
        "lastupdatecheck",     "productname",         "uinteract"};
    test::TChildProcess updater({Updater});
    // msilog is saved last, so once it exists every other default has been written back.
    ASSERT_TRUE(WaitForConfigurationSaved());
    updater.Signal(SIGTERM);
    ASSERT_EQ(updater.Wait(), 0);

    std::vector<std::string> expected = {"[INFO]\t" + Banner};
    for (const std::string& name : settings)
        expected.push_back("[WARNING]\tUnable to read setting for \"" + name +
                           "\", falling back to default.");
    std::vector<std::string> lines = Messages(Log());
    ASSERT_GE(lines.size(), expected.size()) << Log();
    // Later lines may follow, so only the leading part of the log is compared.
    lines.resize(expected.size());
    EXPECT_EQ(lines, expected);

    TSqliteRegistry registry;
    for (const std::string& name : settings)
        EXPECT_TRUE(registry.GetValue(THive::CurrentUser, Root, name).has_value()) << name;
    EXPECT_EQ(registry.GetValue(THive::CurrentUser, Root, "productname"), TRegValue::String("CVUpdater"));
    EXPECT_TRUE(fs::is_directory(DataFolder() / "Temp"));
}

TEST_F(UpdaterRun, PlainPasswordsPutInWithCvregAreScrambledByTheFirstStart) {
    const std::string cvreg = std::string(CV_BIN_DIR) + "/cvreg";
    const std::string docstore = Root + "\\DOCSTORE";
    // The values are added under mixed-case names but read back in lower case, so the test relies
    // on the lookup finding them either way.
    for (const std::vector<std::string>& add :
         {std::vector<std::string>{cvreg, "add", "HKCU\\" + Root, "/v", "UpdateProxyPassword", "/d",
                                   "proxy secret", "/f"},
          std::vector<std::string>{cvreg, "add", "HKCU\\" + docstore, "/v", "PASSWORD", "/d",
                                   "docstore secret", "/f"}}) {
        test::TChildProcess tool(add);
        // Each cvreg run must finish before the updater starts, or the first start could miss the
        // plain values.
        ASSERT_EQ(tool.Wait(), 0);
    }
    test::TChildProcess updater({Updater});
    ASSERT_TRUE(WaitForConfigurationSaved());
    updater.Signal(SIGTERM);
    ASSERT_EQ(updater.Wait(), 0);

    TSqliteRegistry registry;
    for (const auto& [key, name, plain] :
         {std::tuple<std::string, std::string, std::string>{Root, "updateproxypassword", "proxy secret"},
          {docstore, "password", "docstore secret"}}) {
        const std::optional<TRegValue> stored = registry.GetValue(THive::CurrentUser, key, name);
        ASSERT_TRUE(stored) << key;
        // The expected value comes from the same ScramblePassword function, so the test checks
        // that scrambling happened rather than any particular encoding. Each key also gets its own
        // crypted marker.
        EXPECT_EQ(*stored, TRegValue::String(ScramblePassword(plain))) << key;
        EXPECT_EQ(registry.GetValue(THive::CurrentUser, key, "crypted"), TRegValue::String("1337")) << key;
    }
}

TEST_F(UpdaterRun, SecondStartEndsAtOnceAndLeavesTheLogAlone) {
    test::TChildProcess first({Updater});
    ASSERT_TRUE(WaitForConfigurationSaved());
    const std::string before = Log();
    struct stat statBefore {};
    // The inode recorded here shows later whether the log file was replaced by a new one.
    ASSERT_EQ(stat(LogFile().c_str(), &statBefore), 0);

    // The lock is held by the first run, so the second must end at once with status 0, even with
    // --now.
    test::TChildProcess second({Updater, "--now"});
    EXPECT_EQ(second.Wait(), 0);
    struct stat statAfter {};
    ASSERT_EQ(stat(LogFile().c_str(), &statAfter), 0);
    // Neither emptied nor replaced, and no line of the second start: the first may go on writing.
    const std::string after = Log();
    // Only the old contents are compared as a prefix, because the first run may keep appending
    // lines.
    EXPECT_EQ(after.substr(0, before.size()), before);
    EXPECT_EQ(Count(after, Banner), 1u);
    EXPECT_EQ(statAfter.st_ino, statBefore.st_ino);

    first.Signal(SIGTERM);
    EXPECT_EQ(first.Wait(), 0);
}

TEST_F(UpdaterRun, TerminationSignalsEndCleanlyAndReleaseTheLock) {
    for (const int signal : {SIGTERM, SIGINT}) {
        test::TChildProcess updater({Updater});
        ASSERT_TRUE(WaitForBanner());
        updater.Signal(signal);
        EXPECT_EQ(updater.Wait(), 0) << signal;
        // A lock left behind would make the next start act as a second instance.
        EXPECT_TRUE(LockFree()) << signal;
        // The log was closed, not cut short: it still holds its lines.
        EXPECT_NE(Log().find(Banner), std::string::npos);
        // Removing the log makes the next round's WaitForBanner wait for that run's banner instead
        // of the old one.
        fs::remove(LogFile());
    }
}

TEST_F(UpdaterRun, AutostartEntryLeftElsewhereIsPointedAtThisExecutable) {
    // An entry of an older installation: autostart is on, and the first start's save rewrites it.
    const fs::path entry = FProfile.ConfigHome() / "autostart" / "CVUpdater.desktop";
    test::WriteFileText(entry,
                        "[Desktop Entry]\nType=Application\nName=CVUpdater\nExec=/opt/old/cvupdater\n");
    // The path is canonicalized because the rewritten entry names the resolved executable;
    // ExecValue formats it as it appears in the Exec line.
    const std::string exec = "Exec=" + TXdgAutostart::ExecValue(fs::canonical(Updater).string()) + "\n";
    test::TChildProcess updater({Updater});
    ASSERT_TRUE(test::WaitFor([&] { return test::ReadFileText(entry).find(exec) != std::string::npos; }))
        << test::ReadFileText(entry) << Log();
    EXPECT_EQ(test::ReadFileText(entry).find("/opt/old/"), std::string::npos);
}

TEST_F(UpdaterRun, LeftoverInstallerLogIsDeleted) {
    test::WriteFileText(DataFolder() / "MSI.log", "the previous installation's log");
    test::TChildProcess updater({Updater});
    // Polling is needed because the updater deletes the leftover file some time after it starts.
    EXPECT_TRUE(test::WaitFor([&] { return !fs::exists(DataFolder() / "MSI.log"); }));
    updater.Signal(SIGTERM);
    EXPECT_EQ(updater.Wait(), 0);
}

namespace {

// Whether the process has its own handler for the signal (its termination signals are taken over
// once main has begun).
bool Catches(pid_t pid, int signal) {
    // Reads the process's status file. SigCgt is a hex mask of caught signals in which signal n is
    // bit n-1: SIGTERM (15) is 0x4000 and SIGINT (2) is 0x2.
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("SigCgt:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1U;
    }
    // Also the answer when the status file cannot be read or has no SigCgt line.
    return false;
}

} // namespace

// Without a display a start-up message box cannot be seen, let alone answered: a termination signal
// closes it and ends the program, before the event loop as well as from inside the window's creation.
TEST_F(UpdaterRun, TerminationSignalsCloseAnOpenStartupBoxAndEndTheProgram) {
    for (const int signal : {SIGTERM, SIGINT}) {
        // Tags each failure with the signal number, since both signals run the same steps.
        SCOPED_TRACE(signal);
        {
            // The first-run notice: the server address is the bare scheme and "icheck" is missing.
            // The notice writes "icheck" right before it shows the box.
            TSqliteRegistry registry;
            registry.CreateKey(THive::CurrentUser, Root);
            // Creating the key first gives the bare-scheme address somewhere to go.
            registry.SetValue(THive::CurrentUser, Root, "updateserverurl", TRegValue::String("http://"));
            test::TChildProcess updater({Updater});
            // The signal is sent only once the handler is installed and icheck exists, so it
            // arrives while the notice is shown or about to be.
            ASSERT_TRUE(test::WaitFor([&] {
                return Catches(updater.Pid(), signal) &&
                       TSqliteRegistry().GetValue(THive::CurrentUser, Root, "icheck").has_value();
            })) << Log();
            updater.Signal(signal);
            // The long timeout separates a slow exit from a box that never closes.
            EXPECT_EQ(updater.Wait(std::chrono::seconds(60)), 0) << "the first-run notice stayed open";
            EXPECT_TRUE(LockFree());
            // Removing icheck lets the next round meet the first-run notice again.
            registry.DeleteValue(THive::CurrentUser, Root, "icheck");
        }
        {
            // The download folder cannot be made: its box comes before the window and the log.
            const fs::path temp = DataFolder() / "Temp";
            fs::remove_all(temp);
            // The log is removed so the banner check below sees only this run.
            fs::remove(LogFile());
            // A regular file where the Temp folder belongs makes creating the folder fail.
            test::WriteFileText(temp, "a file where the folder belongs");
            test::TChildProcess updater({Updater});
            // This box sets no registry flag, so the caught handler is the only sign that the
            // signal can be sent.
            ASSERT_TRUE(test::WaitFor([&] { return Catches(updater.Pid(), signal); }));
            updater.Signal(signal);
            EXPECT_EQ(updater.Wait(std::chrono::seconds(60)), 0) << "the download folder's box stayed open";
            EXPECT_TRUE(LockFree());
            EXPECT_EQ(Log().find(Banner), std::string::npos) << "no window was made after the box";
            fs::remove(temp);
            // Clears icheck in case this run wrote it, so the next signal's first block starts as
            // before.
            TSqliteRegistry().DeleteValue(THive::CurrentUser, Root, "icheck");
        }
    }
}
