/*
 * Tests InitializeProcess, the start of the process before any window: it sets the app paths under
 * the profile's data folder, creates the download folder, resets configuration defaults, takes the
 * single-instance lock named after the product and returns Run or AlreadyRunning. Start supplies
 * both seams as lambdas that record the shown title and count web-folder checks in fixture fields.
 * The tests show four outcomes. A missing seam throws before anything is touched. A download
 * folder that cannot be made gives one error box and the start goes on. An unopenable store is a
 * fatal stop before the lock is taken.
 */
#include "core/uConfig.h"
#include "core/uPaths.h"
#include "core/uStartup.h"
#include "core/uTranslate.h"
#include "core/uUReg.h"
#include "platform/linux/TFlockSingleInstanceLock.h"

#include "support/TStartupFixture.h"

#include <filesystem>

using namespace cv;
namespace fs = std::filesystem;

namespace {

class ProcessStart : public test::TStartupFixture {
protected:
    // Fresh seams on each call, but the lambdas capture this, so the fields keep the last shown
    // title and a running check count across calls within one test.
    TStartDecision Start(TFlockSingleInstanceLock& lock) {
        TProcessSeams seams;
        seams.SetApplicationTitle = [this](const std::string& title) { FShownTitle = title; };
        seams.CheckWebFolderComponents = [this] {
            ++FWebFolderChecks;
            return FWebFolderAnswer;
        };
        return InitializeProcess(lock, seams);
    }
    std::string FShownTitle;
    int FWebFolderChecks = 0;
    // The result the web-folder check seam returns; true unless a test changes it.
    bool FWebFolderAnswer = true;
};

// Must match the box text exactly, including both CR LF pairs.
const std::string DownloadFolderError = "The updater was not able to create the temporary download "
                                        "directory.\r\n\r\nFor further information look at the log file "
                                        "and contact your administrator!";

} // namespace

// Left-over configuration values are replaced by defaults. Every data path lies under the data
// folder with a trailing slash, and the theme folder lies beside the executable. No log file is
// written yet.
TEST_F(ProcessStart, EmptyProfileGivesPathsFolderDefaultsAndTheLock) {
    Config().productname = "left over";
    Config().automaticupdate = false;
    TFlockSingleInstanceLock lock;
    ASSERT_EQ(Start(lock), TStartDecision::Run);

    const std::string data = DataFolder().string() + "/";
    const TAppPaths& paths = AppPaths();
    EXPECT_EQ(paths.DataFolder, data);
    EXPECT_EQ(paths.UpdateDocumentPath, data + "update.xml");
    EXPECT_EQ(paths.InstallerLogPath, data + "MSI.log");
    EXPECT_EQ(paths.LogFilePath, data + "CVUpdater.log");
    EXPECT_EQ(paths.DownloadFolder, data + "Temp/");
    EXPECT_EQ(paths.ThemeFolder, fs::path(FSystem.ExecutablePath()).parent_path().string() + "/theme/");
    EXPECT_TRUE(fs::is_directory(paths.DownloadFolder));
    EXPECT_FALSE(fs::exists(paths.LogFilePath)); // no log line before the banner

    EXPECT_EQ(Config().productname, "Calvarin Updater");
    EXPECT_TRUE(Config().automaticupdate);
    EXPECT_TRUE(lock.Held());
    EXPECT_TRUE(fs::exists(FProfile.RuntimeDir() / "CVUpdater.lock"));
    EXPECT_EQ(ApplicationTitle(), "CVUpdater");
    EXPECT_EQ(FShownTitle, "CVUpdater");
    EXPECT_TRUE(FBoxes.Shown.empty());
    EXPECT_EQ(FWebFolderChecks, 1);
    EXPECT_TRUE(WebFolderComponentsOk());
}

// An empty seam set and a set with only the title both throw logic_error, and neither leaves the
// lock held or the data folder created.
TEST_F(ProcessStart, AnUnsetSeamStopsBeforeAnythingHappens) {
    TFlockSingleInstanceLock lock;
    EXPECT_THROW(InitializeProcess(lock, TProcessSeams{}), std::logic_error);
    TProcessSeams titleOnly;
    titleOnly.SetApplicationTitle = [](const std::string&) {};
    EXPECT_THROW(InitializeProcess(lock, titleOnly), std::logic_error);
    EXPECT_FALSE(lock.Held());
    EXPECT_FALSE(fs::exists(DataFolder()));
}

// The second lock on the same name fails, and the start returns AlreadyRunning without setting a
// title, showing a box or writing the log.
TEST_F(ProcessStart, SecondInstanceEndsSilently) {
    TFlockSingleInstanceLock first;
    ASSERT_EQ(Start(first), TStartDecision::Run);
    FShownTitle.clear();
    TFlockSingleInstanceLock second;
    EXPECT_EQ(Start(second), TStartDecision::AlreadyRunning);
    EXPECT_FALSE(second.Held());
    EXPECT_TRUE(FShownTitle.empty());
    EXPECT_TRUE(FBoxes.Shown.empty());
    EXPECT_FALSE(fs::exists(AppPaths().LogFilePath));
}

// A stored non-empty string names the title and the lock file. An empty string, a missing value or
// a DWORD fall back to the default name.
TEST_F(ProcessStart, StoredProductNameNamesLockAndTitle) {
    struct Case {
        std::optional<TRegValue> stored;
        std::string name;
    };
    const std::string root = TUReg::SectionPath("");
    for (const Case& c : {Case{TRegValue::String("Calvarin Updater 2"), "Calvarin Updater 2"},
                          Case{TRegValue::String(""), "CVUpdater"}, Case{std::nullopt, "CVUpdater"},
                          // text of another kind names no lock; the default does
                          Case{TRegValue::Dword(7), "CVUpdater"}}) {
        // The key is created first so that the delete and set have a key to work on; the delete
        // clears the value left by the previous case.
        FRegistry->CreateKey(THive::CurrentUser, root);
        FRegistry->DeleteValue(THive::CurrentUser, root, "productname");
        if (c.stored)
            FRegistry->SetValue(THive::CurrentUser, root, "ProductName", *c.stored);
        TFlockSingleInstanceLock lock;
        ASSERT_EQ(Start(lock), TStartDecision::Run) << c.name;
        EXPECT_EQ(ApplicationTitle(), c.name);
        EXPECT_EQ(FShownTitle, c.name);
        EXPECT_TRUE(fs::exists(FProfile.RuntimeDir() / (c.name + ".lock")));
        // A second lock on the same name must fail while the first is held.
        TFlockSingleInstanceLock other;
        EXPECT_FALSE(other.Acquire(c.name));
    }
}

// A plain file where the data folder's parent belongs blocks every folder under it. The start
// still returns Run with the lock held and shows the error once.
TEST_F(ProcessStart, DownloadFolderThatCannotBeMadeShowsTheErrorOnceAndGoesOn) {
    test::WriteFileText(FProfile.DataHome() / "Calvarin", "a file where the folder belongs");
    TFlockSingleInstanceLock lock;
    EXPECT_EQ(Start(lock), TStartDecision::Run);
    ASSERT_EQ(FBoxes.Shown.size(), 1u);
    EXPECT_EQ(FBoxes.Shown[0].Text, DownloadFolderError);
    EXPECT_EQ(FBoxes.Shown[0].Icon, TMsgIcon::Error);
    EXPECT_EQ(FBoxes.Shown[0].Buttons, TMsgButtons::Ok);
    EXPECT_TRUE(lock.Held());
}

// Translations are reset right after Start so later tests see English.
TEST_F(ProcessStart, DownloadFolderErrorIsTranslated) {
    InitTranslations(std::string(CV_BIN_DIR) + "/cvupdater", "de");
    test::WriteFileText(FProfile.DataHome() / "Calvarin", "a file where the folder belongs");
    TFlockSingleInstanceLock lock;
    Start(lock);
    ResetTranslations();
    ASSERT_EQ(FBoxes.Shown.size(), 1u);
    EXPECT_EQ(FBoxes.Shown[0].Text,
              "Das Update-Programm konnte das temporäre Download-Verzeichnis nicht anlegen.\r\n\r\n"
              "Weitere Informationen finden Sie in der Protokolldatei. Bitte wenden Sie sich an Ihren "
              "Administrator!");
}

// An existing download folder and its contents are kept, and no box appears.
TEST_F(ProcessStart, ExistingDownloadFolderIsNoError) {
    fs::create_directories(DataFolder() / "Temp");
    test::WriteFileText(DataFolder() / "Temp" / "package.msi", "kept");
    TFlockSingleInstanceLock lock;
    EXPECT_EQ(Start(lock), TStartDecision::Run);
    EXPECT_TRUE(FBoxes.Shown.empty());
    EXPECT_EQ(test::ReadFileText(DataFolder() / "Temp" / "package.msi"), "kept");
}

// A file where the store's folder belongs makes opening fail. UseRegistry switches to the real
// store so the failure reaches the recording fatal stop, which throws before any lock is taken.
TEST_F(ProcessStart, UnopenableStoreIsTheFatalStopBeforeTheLock) {
    test::WriteFileText(FProfile.ConfigHome() / "Calvarin", "a file where the registry folder belongs");
    UseRegistry();
    TFlockSingleInstanceLock lock;
    EXPECT_THROW(Start(lock), EFatalStop);
    EXPECT_EQ(FFatal.Texts, std::vector<std::string>{
                                "Sorry, can't open the registry. Maybe I have no rights to open it ? 2"});
    EXPECT_FALSE(lock.Held());
}
