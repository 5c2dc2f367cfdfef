// RunPackage with the real cvmsiexec: the package is installed when a waiting call returns, the
// parameters and the log option reach the installer, and the UI keeps processing messages.
#include "support/MsiPackages.h"

#include "core/uConfig.h"
#include "core/uPaths.h"
#include "core/uServices.h"
#include "discovery/uMSIInfo.h"
#include "install/uUtils.h"
#include "platform/linux/TLinuxShell.h"
#include "platform/linux/TRegistryInstaller.h"
#include "platform/linux/TSqliteRegistry.h"
#include "support/TServicesFixture.h"
#include "support/TTempProfile.h"
#include "support/TTestUiThread.h"

#include <gtest/gtest.h>

namespace cv {
namespace {

namespace fs = std::filesystem;

// Sets up paths in a temporary profile and registers a shell with the test installer and a
// recording UI thread. SetUp creates the download folder because Downloaded copies into it.
class RunPackageTest : public test::TServicesFixture {
protected:
    void SetUp() override {
        InitAppPaths(CV_BIN_DIR, Profile.DataHome().string());
        fs::create_directories(AppPaths().DownloadFolder);
        Services().Shell = &Shell;
        Services().UiThread = &Ui;
    }
    std::string InstalledVersion(const std::string& upgradeCode) {
        // Builds its own registry and installer view on each call, to read what the installer
        // process wrote.
        TSqliteRegistry registry;
        TRegistryInstaller installer(registry);
        return TMSIInfo(installer, upgradeCode).GetVersion();
    }
    // A downloaded package, as the installation run finds it.
    std::string Downloaded(const std::string& name) {
        const fs::path path = fs::path(AppPaths().DownloadFolder) / (name + ".msi");
        // copy_file without options throws if the target exists, so each package can be downloaded
        // only once per test.
        fs::copy_file(test::Package(name), path);
        return path.string();
    }

    test::TTempProfile Profile;
    TLinuxShell Shell{{.Installer = (fs::path(CV_BIN_DIR) / "cvmsiexec").string()}};
    test::TTestUiThread Ui;
};

TEST_F(RunPackageTest, ParameterTextCarriesTheLogOptionWhenMsilogIsOn) {
    const std::string log = AppPaths().InstallerLogPath;
    struct TCase {
        bool MsiLog;
        std::string Parameters;
        std::string Text;
    };
    // The log option comes first and ends in a space even with no parameters; the parameters
    // follow unchanged, double space included.
    const std::vector<TCase> cases = {
        {false, "", ""},
        {false, "ALLUSERS=1 /qn", "ALLUSERS=1 /qn"},
        {true, "", "/l*vx+ \"" + log + "\" "},
        {true, "ALLUSERS=1  NOTE=\"a b\"", "/l*vx+ \"" + log + "\" ALLUSERS=1  NOTE=\"a b\""},
    };
    for (const TCase& c : cases) {
        Config().msilog = c.MsiLog;
        EXPECT_EQ(InstallerParameterText(c.Parameters), c.Text);
    }
}

TEST_F(RunPackageTest, WaitingReturnsOnceThePackageIsInstalled) {
    Config().msilog = true;
    const std::string package = Downloaded("sample-1.0");
    // Quoted values with spaces must reach the installer as one property, as the log line for NOTE
    // shows.
    EXPECT_TRUE(RunPackage(package, "/qn ALLUSERS=\"1\" NOTE=\"two words\"", true, SW_SHOWNORMAL));

    EXPECT_EQ(InstalledVersion(test::SampleUpgradeCode), "1.0.0");
    TSqliteRegistry registry;
    EXPECT_TRUE(registry.KeyExists(THive::LocalMachine, TRegistryInstaller::ProductKey(test::Sample10Code)));
    const std::string log = test::ReadFileText(AppPaths().InstallerLogPath);
    EXPECT_NE(log.find("Property(C): NOTE = two words"), std::string::npos);
    EXPECT_NE(log.find("Opening package: " + package), std::string::npos);
    // At least one UI round shows that messages were processed during the wait.
    EXPECT_GE(Ui.Rounds(), 1);

    // A second installation appends to the same log.
    EXPECT_TRUE(RunPackage(Downloaded("other"), "", true, SW_SHOWNORMAL));
    EXPECT_EQ(InstalledVersion(test::OtherUpgradeCode), "3.1.4");
    // The new log contains the whole earlier log, so the second run appended to it rather than
    // replacing it.
    EXPECT_NE(test::ReadFileText(AppPaths().InstallerLogPath).find(log), std::string::npos);
}

TEST_F(RunPackageTest, WithoutWaitingItReturnsOnceStarted) {
    // Returns without any UI round; the installation then finishes on its own and is polled for.
    EXPECT_TRUE(RunPackage(Downloaded("sample-2.0"), "", false, SW_SHOWNORMAL));
    EXPECT_EQ(Ui.Rounds(), 0);
    EXPECT_FALSE(fs::exists(AppPaths().InstallerLogPath)) << "msilog is off";
    EXPECT_TRUE(Ui.RunUntil([&] { return InstalledVersion(test::SampleUpgradeCode) == "2.0.0"; }));
}

TEST_F(RunPackageTest, OtherFilesGoToTheDesktopsOpener) {
    test::TTempDir tools;
    const fs::path opener = tools.Path() / "xdg-open";
    // The script records its working folder and then its arguments, one per line, in a file next
    // to itself.
    test::WriteFileText(opener, "#!/bin/sh\n{ pwd; printf '%s\\n' \"$@\"; } > \"$0.args\"\n");
    fs::permissions(opener, fs::perms::owner_all);
    TLinuxShell shell({.Opener = opener.string()});
    Services().Shell = &shell;

    const fs::path document = fs::path(AppPaths().DownloadFolder) / "Release Notes.txt";
    test::WriteFileText(document, "notes");
    EXPECT_TRUE(RunPackage(document.string(), "IGNORED=1", true, SW_SHOWNORMAL));
    // The opener runs in the download folder and gets only the document path; the parameters are
    // dropped.
    EXPECT_EQ(test::ReadFileText(opener.string() + ".args"),
              fs::canonical(AppPaths().DownloadFolder).string() + "\n" + document.string() + "\n");
}

TEST_F(RunPackageTest, NothingStartsWithoutAPackageOrAnInstaller) {
    // An empty path, a missing file and a folder all return false without starting anything.
    EXPECT_FALSE(RunPackage("", "", true, SW_SHOWNORMAL));
    EXPECT_FALSE(RunPackage(AppPaths().DownloadFolder + "missing.msi", "", true, SW_SHOWNORMAL));
    EXPECT_EQ(LastSystemErrorMessage(), "No such file or directory");
    EXPECT_FALSE(RunPackage(AppPaths().DownloadFolder, "", true, SW_SHOWNORMAL)) << "a folder is no package";

    test::TTempDir elsewhere;
    // With a shell whose installer does not exist, the call fails with the system's reason, no UI
    // round runs and nothing is installed.
    TLinuxShell noInstaller({.Installer = (elsewhere.Path() / "cvmsiexec").string()});
    Services().Shell = &noInstaller;
    EXPECT_FALSE(RunPackage(Downloaded("sample-1.0"), "", true, SW_SHOWNORMAL));
    EXPECT_EQ(LastSystemErrorMessage(), "No such file or directory");
    EXPECT_EQ(Ui.Rounds(), 0);
    EXPECT_EQ(InstalledVersion(test::SampleUpgradeCode), "");
}

} // namespace
} // namespace cv
