// The real cvmsiexec installing wixl-built packages in an isolated profile, read back through the
// installer queries the updater uses.
#include "support/MsiPackages.h"

#include "discovery/uMSIInfo.h"
#include "platform/linux/TRegistryInstaller.h"
#include "platform/linux/TSqliteRegistry.h"
#include "support/TTempProfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <regex>
#include <sstream>
#include <sys/file.h>
#include <unistd.h>

namespace cv {
namespace {

namespace fs = std::filesystem;
using test::Package;
using test::RunCvMsiExec;

// Each test gets its own temporary profile; per-user installations land under the data home and
// ALLUSERS=1 installations under the machine folder.
class MsiExecTest : public ::testing::Test {
protected:
    fs::path UserPrograms() const { return Profile.DataHome() / "Calvarin" / "Programs"; }
    fs::path MachinePrograms() const { return Profile.MachineDir() / "Programs"; }

    // Each query opens the store afresh, as the updater does after an installation.
    std::string InstalledVersion(const std::string& upgradeCode) {
        TSqliteRegistry registry;
        TRegistryInstaller installer(registry);
        // Returns "" when nothing is recorded for the upgrade code, as the last check of the first
        // test shows.
        return TMSIInfo(installer, upgradeCode).GetVersion();
    }
    // Products are enumerated by index from 0; an index past the last one gives NoMoreItems.
    TMsiResult Related(const std::string& upgradeCode, std::uint32_t index) {
        TSqliteRegistry registry;
        return TRegistryInstaller(registry).MsiEnumRelatedProducts(upgradeCode, index);
    }
    TMsiResult Info(const std::string& productCode, const std::string& property) {
        TSqliteRegistry registry;
        return TRegistryInstaller(registry).MsiGetProductInfo(productCode, property);
    }

    test::TTempProfile Profile;
};

TEST_F(MsiExecTest, InstallExtractsTheFilesAndRecordsTheProduct) {
    // Install quietly; every later check reads back what this one run wrote.
    ASSERT_EQ(RunCvMsiExec({"/i", Package("sample-1.0").string(), "/qn"}), 0);

    const fs::path folder = UserPrograms() / "Calvarin Sample";
    EXPECT_EQ(test::ReadFileText(folder / "sample.txt"), "Calvarin Sample 1.0.0\n");
    EXPECT_EQ(test::ReadFileText(folder / "docs" / "readme.txt"), "Read me first.\n");

    TSqliteRegistry registry;
    TRegistryInstaller installer(registry);
    const TMSIInfo info(installer, test::SampleUpgradeCode);
    EXPECT_EQ(info.ProductCode(), test::Sample10Code);
    EXPECT_EQ(info.GetVersion(), "1.0.0");
    EXPECT_EQ(info.GetProductInfo("ProductName"), "Calvarin Sample");
    EXPECT_EQ(info.GetProductInfo("UpgradeCode"), test::SampleUpgradeCode);
    // The recorded location is the install folder with a trailing slash.
    EXPECT_EQ(info.GetProductInfo("InstallLocation"), folder.string() + "/");
    EXPECT_TRUE(
        std::regex_match(info.GetProductInfo("InstallDate"), std::regex("20[0-9]{2}[01][0-9][0-3][0-9]")));
    // Per-user: nothing machine-wide.
    EXPECT_FALSE(registry.KeyExists(THive::LocalMachine, TRegistryInstaller::ProductKey(test::Sample10Code)));
    // The product code appears as a value under its upgrade code key in the current user's hive.
    EXPECT_TRUE(registry.GetValue(
        THive::CurrentUser, TRegistryInstaller::UpgradeCodeKey(test::SampleUpgradeCode), test::Sample10Code));
    // An unrelated upgrade code has nothing installed.
    EXPECT_EQ(InstalledVersion(test::OtherUpgradeCode), "");
}

TEST_F(MsiExecTest, MajorUpgradeReplacesTheOlderProduct) {
    ASSERT_EQ(RunCvMsiExec({"/i", Package("sample-1.0").string(), "/qn"}), 0);
    // The unrelated product is installed in between, so the upgrade is seen to touch only its own
    // upgrade code.
    ASSERT_EQ(RunCvMsiExec({"/i", Package("other").string(), "/qn"}), 0);
    ASSERT_EQ(RunCvMsiExec({"/i", Package("sample-2.0").string(), "/qn"}), 0);

    EXPECT_EQ(InstalledVersion(test::SampleUpgradeCode), "2.0.0");
    // The upgrade code now lists exactly one product, the 2.0 one.
    EXPECT_EQ(Related(test::SampleUpgradeCode, 0).Value, test::Sample20Code);
    EXPECT_EQ(Related(test::SampleUpgradeCode, 1).Status, TMsiStatus::NoMoreItems);
    // The 1.0 product code is gone from the records, not just hidden.
    EXPECT_EQ(Info(test::Sample10Code, "VersionString").Status, TMsiStatus::UnknownProduct);
    const fs::path folder = UserPrograms() / "Calvarin Sample";
    EXPECT_EQ(test::ReadFileText(folder / "sample.txt"), "Calvarin Sample 2.0.0\n");
    EXPECT_FALSE(fs::exists(folder / "docs")) << "the old version's files go with it";
    // The unrelated product stays.
    EXPECT_EQ(InstalledVersion(test::OtherUpgradeCode), "3.1.4");
    EXPECT_TRUE(fs::exists(UserPrograms() / "Calvarin Other" / "other.txt"));
}

TEST_F(MsiExecTest, OlderOrSameVersionOfAnotherProductCodeIsRefusedUnlessThePackageAllowsDowngrades) {
    ASSERT_EQ(RunCvMsiExec({"/i", Package("sample-2.0").string(), "/qn"}), 0);
    // With 2.0 installed, 1.0 is refused with 1638 and changes neither the record nor the files.
    EXPECT_EQ(RunCvMsiExec({"/i", Package("sample-1.0").string(), "/qn"}), 1638);
    EXPECT_EQ(InstalledVersion(test::SampleUpgradeCode), "2.0.0");
    EXPECT_EQ(test::ReadFileText(UserPrograms() / "Calvarin Sample" / "sample.txt"),
              "Calvarin Sample 2.0.0\n");

    // The same package again repairs it.
    EXPECT_EQ(RunCvMsiExec({"/i", Package("sample-2.0").string(), "/qn"}), 0);
    EXPECT_EQ(InstalledVersion(test::SampleUpgradeCode), "2.0.0");

    // 0.9.0 removes every version of its upgrade code.
    EXPECT_EQ(RunCvMsiExec({"/i", Package("sample-0.9").string(), "/qn"}), 0);
    // Unlike 1.0, this package is accepted below 2.0, and it takes 2.0's record and files with it.
    EXPECT_EQ(InstalledVersion(test::SampleUpgradeCode), "0.9.0");
    EXPECT_EQ(Info(test::Sample20Code, "VersionString").Status, TMsiStatus::UnknownProduct);
    EXPECT_EQ(test::ReadFileText(UserPrograms() / "Calvarin Sample" / "sample.txt"),
              "Calvarin Sample 0.9.0\n");
}

TEST_F(MsiExecTest, UninstallByProductCodeOrPackage) {
    ASSERT_EQ(RunCvMsiExec({"/i", Package("sample-1.0").string(), "/qn"}), 0);
    ASSERT_EQ(RunCvMsiExec({"/i", Package("other").string(), "/qn"}), 0);

    // /x takes a product code here and a package path further down.
    EXPECT_EQ(RunCvMsiExec({"/x", test::Sample10Code, "/qn"}), 0);
    EXPECT_EQ(InstalledVersion(test::SampleUpgradeCode), "");
    EXPECT_FALSE(fs::exists(UserPrograms() / "Calvarin Sample"));
    TSqliteRegistry registry;
    EXPECT_FALSE(
        registry.KeyExists(THive::CurrentUser, TRegistryInstaller::UpgradeCodeKey(test::SampleUpgradeCode)));
    // Not installed any more.
    EXPECT_EQ(RunCvMsiExec({"/x", test::Sample10Code, "/qn"}), 1605);

    EXPECT_EQ(RunCvMsiExec({"/x", Package("other").string(), "/qn"}), 0);
    EXPECT_EQ(InstalledVersion(test::OtherUpgradeCode), "");
    EXPECT_FALSE(fs::exists(UserPrograms() / "Calvarin Other"));
}

TEST_F(MsiExecTest, ExitCodesForBadPackagesAndCommandLines) {
    const std::string good = Package("sample-1.0").string();
    const fs::path notAPackage = Profile.Root() / "setup.msi";
    test::WriteFileText(notAPackage, "This is a text file, no Windows Installer database.\n");
    const fs::path empty = Profile.Root() / "empty.msi";
    test::WriteFileText(empty, "");
    struct TCase {
        std::vector<std::string> Args;
        int Code;
    };
    // By group: 1619 where the path does not open as a readable file, 1620 where it opens but is
    // no package, 1639 for command lines with no action, an action without a package, an unknown
    // switch, two actions, a property without "=" or without a name, or a log switch without a
    // file.
    std::vector<TCase> cases = {
        {{"/i", (Profile.Root() / "missing.msi").string(), "/qn"}, 1619},
        {{"/i", Profile.Root().string(), "/qn"}, 1619}, // a folder
        {{"/i", notAPackage.string(), "/qn"}, 1620},
        {{"/i", empty.string(), "/qn"}, 1620},
        {{"/x", notAPackage.string()}, 1620},
        {{}, 1639},
        {{"/qn"}, 1639},
        {{"/i"}, 1639},
        {{"/i", good, "/bogus"}, 1639},
        {{"/i", good, "/x", test::Sample10Code}, 1639},
        {{"/i", good, "NOEQUALSSIGN"}, 1639},
        {{"/i", good, "=value"}, 1639},
        {{"/i", good, "/l*vx+"}, 1639},
    };
    // As root every file is readable, so an unreadable package can only be made for other users.
    if (geteuid() != 0) {
        const fs::path locked = Profile.Root() / "locked.msi";
        fs::copy_file(good, locked);
        // All permission bits cleared, so only root could still read the copy.
        fs::permissions(locked, fs::perms::none);
        cases.push_back({{"/i", locked.string(), "/qn"}, 1619});
    }
    for (const TCase& c : cases) {
        std::string args;
        for (const std::string& arg : c.Args)
            args += arg + " ";
        EXPECT_EQ(RunCvMsiExec(c.Args), c.Code) << args;
    }
    // None of the rejected runs may have installed anything.
    EXPECT_EQ(InstalledVersion(test::SampleUpgradeCode), "");
}

TEST_F(MsiExecTest, LogOptionAppendsAReadableLogOfEachRun) {
    const fs::path log = Profile.Root() / "MSI.log";
    test::WriteFileText(log, "earlier run\n");
    // "+" appends to the existing log, and the quoted property value is logged without its quotes.
    ASSERT_EQ(
        RunCvMsiExec({"/i", Package("sample-2.0").string(), "/qn", "/l*vx+", log.string(), "NOTE=\"a b\""}),
        0);
    // Upper-case switch letters work as well, and a refused run still writes its log with its exit
    // code.
    ASSERT_EQ(RunCvMsiExec({"/i", Package("sample-1.0").string(), "/qn", "/L*VX+", log.string()}), 1638);

    const std::string text = test::ReadFileText(log);
    EXPECT_EQ(text.rfind("earlier run\n", 0), 0u);
    // Counts every occurrence, stepping one character past each match.
    const auto count = [&](const std::string& what) {
        std::size_t n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    };
    // Two runs give two start markers and two stop markers.
    EXPECT_EQ(count("=== Verbose logging started: "), 2u);
    EXPECT_EQ(count("=== Verbose logging stopped: "), 2u);
    EXPECT_NE(text.find("Property(S): ProductCode = " + test::Sample20Code), std::string::npos);
    EXPECT_NE(text.find("Property(C): NOTE = a b"), std::string::npos);
    EXPECT_NE(text.find("Installation completed successfully."), std::string::npos);
    EXPECT_NE(text.find("Exit code: 0"), std::string::npos);
    EXPECT_NE(text.find("Exit code: 1638"), std::string::npos);

    // Without "+" the log starts over.
    ASSERT_EQ(RunCvMsiExec({"/x", test::Sample20Code, "/l*v", log.string()}), 0);
    const std::string fresh = test::ReadFileText(log);
    EXPECT_EQ(fresh.find("earlier run"), std::string::npos);
    EXPECT_NE(fresh.find("Removal completed successfully."), std::string::npos);
}

TEST_F(MsiExecTest, AllUsersInstallsMachineWideAndUserRecordsComeFirst) {
    // ALLUSERS=1 writes the product to the machine hive and the files to the machine folder only.
    ASSERT_EQ(RunCvMsiExec({"/i", Package("sample-1.0").string(), "/qn", "ALLUSERS=1"}), 0);
    TSqliteRegistry registry;
    EXPECT_TRUE(registry.KeyExists(THive::LocalMachine, TRegistryInstaller::ProductKey(test::Sample10Code)));
    EXPECT_FALSE(registry.KeyExists(THive::CurrentUser, TRegistryInstaller::ProductKey(test::Sample10Code)));
    EXPECT_TRUE(fs::exists(MachinePrograms() / "Calvarin Sample" / "sample.txt"));
    EXPECT_FALSE(fs::exists(UserPrograms() / "Calvarin Sample"));
    EXPECT_EQ(InstalledVersion(test::SampleUpgradeCode), "1.0.0");

    // A per-user installation of the newer version is a separate context: it comes first.
    ASSERT_EQ(RunCvMsiExec({"/i", Package("sample-2.0").string(), "/qn"}), 0);
    // The per-user record is listed at index 0 and the machine-wide one at index 1.
    EXPECT_EQ(Related(test::SampleUpgradeCode, 0).Value, test::Sample20Code);
    EXPECT_EQ(Related(test::SampleUpgradeCode, 1).Value, test::Sample10Code);
    EXPECT_EQ(InstalledVersion(test::SampleUpgradeCode), "2.0.0");

    // Removing the machine-wide product also needs ALLUSERS=1.
    EXPECT_EQ(RunCvMsiExec({"/x", test::Sample10Code, "ALLUSERS=1"}), 0);
    EXPECT_FALSE(fs::exists(MachinePrograms() / "Calvarin Sample"));
    // Only the per-user 2.0 product is left under the upgrade code.
    EXPECT_EQ(Related(test::SampleUpgradeCode, 1).Status, TMsiStatus::NoMoreItems);
}

TEST_F(MsiExecTest, OneInstallationAtATimePerProgramsFolder) {
    fs::create_directories(UserPrograms());
    // The lock file cvmsiexec uses for this folder, taken by the test itself; O_CLOEXEC keeps the
    // descriptor, and with it the lock, out of the cvmsiexec children.
    const int held = open((UserPrograms() / ".cvmsiexec.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    // While the lock is held, an installation into the same folder ends at once with 1618.
    EXPECT_EQ(RunCvMsiExec({"/i", Package("sample-1.0").string(), "/qn"}), 1618);
    // The machine-wide folder is another one.
    EXPECT_EQ(RunCvMsiExec({"/i", Package("sample-1.0").string(), "/qn", "ALLUSERS=1"}), 0);
    close(held);
    // Once the lock is released, the per-user folder accepts installations again.
    EXPECT_EQ(RunCvMsiExec({"/i", Package("other").string(), "/qn"}), 0);
}

TEST_F(MsiExecTest, UninstallDeletesOnlyFoldersBelowTheProgramsFolder) {
    // A record whose location points elsewhere, as a damaged or hand-edited store may hold.
    const fs::path precious = Profile.Home() / "Documents";
    test::WriteFileText(precious / "letter.txt", "keep me");
    {
        TSqliteRegistry registry;
        // Fields in order: product code, upgrade code, version, name, location and install date.
        TRegistryInstaller(registry).RecordProduct(THive::CurrentUser,
                                                   {test::OtherCode, test::OtherUpgradeCode, "3.1.4",
                                                    "Calvarin Other", precious.string() + "/", "20261212"});
    }
    EXPECT_EQ(RunCvMsiExec({"/x", test::OtherCode}), 0);
    EXPECT_EQ(InstalledVersion(test::OtherUpgradeCode), "");
    // The record goes, but the folder outside Programs and its file stay untouched.
    EXPECT_EQ(test::ReadFileText(precious / "letter.txt"), "keep me");
}

TEST_F(MsiExecTest, PackageNamesNeverReachOutsideTheProgramsFolder) {
    // A product name is one folder name, whatever separators it holds.
    ASSERT_EQ(RunCvMsiExec({"/i", Package("escape-name").string(), "/qn"}), 0);
    // The expected folder name .._.._Escape has no separator in it, so it sits one level below the
    // Programs folder.
    EXPECT_TRUE(fs::exists(UserPrograms() / ".._.._Escape" / "other.txt"));
    EXPECT_FALSE(fs::exists(Profile.Root() / "Escape"));

    // Directories that climb out of the unpacking folder end the installation before anything is
    // written.
    const fs::path log = Profile.Root() / "escape.log";
    // 1603, with the offending path written to the log.
    EXPECT_EQ(RunCvMsiExec({"/i", Package("escape-dir").string(), "/qn", "/l*v", log.string()}), 1603);
    EXPECT_NE(test::ReadFileText(log).find("The package names a file outside its folder: ../../../other.txt"),
              std::string::npos);
    // The places where the climbing path would have landed stay empty.
    EXPECT_FALSE(fs::exists(Profile.DataHome() / "other.txt"));
    EXPECT_FALSE(fs::exists(Profile.Root() / "data" / "Calvarin" / "other.txt"));
    // No product is recorded under this upgrade code.
    EXPECT_EQ(InstalledVersion("{3D5A7C91-2B4E-4F60-8A1C-9E2B4D6F82AA}"), "");
    // Staging folders start with ".cvmsiexec-"; none may be left after the failure.
    for (const auto& entry : fs::directory_iterator(UserPrograms()))
        EXPECT_NE(entry.path().filename().string().rfind(".cvmsiexec-", 0), 0u)
            << "a staging folder was left behind";
}

// A failed upgrade leaves everything as it was: the older version's files, the files of another
// product in the same folder, both records, and no staging or backup folder.
TEST_F(MsiExecTest, AFailedUpgradePutsEverythingBack) {
    const fs::path folder = UserPrograms() / "Calvarin Sample";
    ASSERT_EQ(RunCvMsiExec({"/i", Package("sample-1.0").string(), "/qn"}), 0);
    // Another product with the same name: a plain file "notes" where 2.1 needs a folder, and its own
    // sample.txt over that of 1.0.
    ASSERT_EQ(RunCvMsiExec({"/i", Package("neighbour").string(), "/qn"}), 0);
    EXPECT_EQ(test::ReadFileText(folder / "sample.txt"), "Calvarin Neighbour 1.0.0\n");

    const fs::path log = Profile.Root() / "upgrade.log";
    // The failing upgrade ends with 1603; the checks below compare against the state before it.
    EXPECT_EQ(RunCvMsiExec({"/i", Package("sample-2.1").string(), "/qn", "/l*v", log.string()}), 1603);
    EXPECT_EQ(test::ReadFileText(folder / "sample.txt"), "Calvarin Neighbour 1.0.0\n");
    EXPECT_EQ(test::ReadFileText(folder / "docs" / "readme.txt"), "Read me first.\n");
    EXPECT_EQ(test::ReadFileText(folder / "notes"), "Neighbour notes\n");
    EXPECT_EQ(InstalledVersion(test::SampleUpgradeCode), "1.0.0");
    EXPECT_EQ(InstalledVersion(test::NeighbourUpgradeCode), "1.0.0");
    EXPECT_EQ(Info(test::Sample21Code, "VersionString").Status, TMsiStatus::UnknownProduct);
    std::vector<std::string> entries;
    for (const auto& entry : fs::directory_iterator(UserPrograms()))
        entries.push_back(entry.path().filename().string());
    std::sort(entries.begin(), entries.end());
    // After the failure only the lock file and the shared product folder are left in Programs.
    EXPECT_EQ(entries, (std::vector<std::string>{".cvmsiexec.lock", "Calvarin Sample"}));
    const std::string text = test::ReadFileText(log);
    EXPECT_NE(text.find("Exit code: 1603"), std::string::npos) << text;

    // Without the obstacle the same package installs, the file it lists twice once.
    ASSERT_EQ(RunCvMsiExec({"/x", test::NeighbourCode, "/qn"}), 0);
    // With the neighbour's plain file gone, notes can become a folder and 2.1 installs.
    ASSERT_EQ(RunCvMsiExec({"/i", Package("sample-2.1").string(), "/qn"}), 0);
    EXPECT_EQ(InstalledVersion(test::SampleUpgradeCode), "2.1.0");
    EXPECT_EQ(test::ReadFileText(folder / "sample.txt"), "Calvarin Sample 2.1.0\n");
    EXPECT_EQ(test::ReadFileText(folder / "docs" / "readme.txt"), "Read me for 2.1.\n");
    EXPECT_EQ(test::ReadFileText(folder / "notes" / "notes.txt"), "Read me for 2.1.\n");
}

// Records that cannot be written stop the upgrade before any file of the older version is touched.
TEST_F(MsiExecTest, UnwritableRecordsStopTheUpgradeBeforeAnyFileChanges) {
    std::vector<std::string> asUser;
    fs::path package10 = Package("sample-1.0"), package20 = Package("sample-2.0");
    // The profile owner gets uid and gid 65534; packages are copied into the profile so that this
    // user can read them.
    if (geteuid() == 0) {
        // Root may write any file: run cvmsiexec as nobody, owner of the profile.
        if (!fs::exists("/usr/bin/setpriv"))
            GTEST_SKIP() << "setpriv is missing";
        asUser = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
        fs::copy_file(package10, Profile.Root() / "sample-1.0.msi");
        fs::copy_file(package20, Profile.Root() / "sample-2.0.msi");
        package10 = Profile.Root() / "sample-1.0.msi";
        package20 = Profile.Root() / "sample-2.0.msi";
        // lchown changes links themselves, not what they point to; the root is changed separately
        // because the iterator does not list it.
        for (const auto& entry : fs::recursive_directory_iterator(Profile.Root()))
            ASSERT_EQ(lchown(entry.path().c_str(), 65534, 65534), 0);
        ASSERT_EQ(chown(Profile.Root().c_str(), 65534, 65534), 0);
    }
    const test::TMsiExecRun first = test::RunCvMsiExecFully({"/i", package10.string(), "/qn"}, asUser);
    ASSERT_EQ(first.Code, 0) << first.Stderr;
    const fs::path hive = TSqliteRegistry::DefaultHivePath(THive::CurrentUser);
    // A read-only hive makes writing the new records fail.
    fs::permissions(hive, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

    const test::TMsiExecRun upgrade = test::RunCvMsiExecFully({"/i", package20.string(), "/qn"}, asUser);
    EXPECT_EQ(upgrade.Code, 1603);
    // The error must name the hive file that could not be written.
    EXPECT_NE(upgrade.Stderr.find(hive.string()), std::string::npos) << upgrade.Stderr;
    // The owner gets write access back before the read checks.
    fs::permissions(hive, fs::perms::owner_write, fs::perm_options::add);
    const fs::path folder = UserPrograms() / "Calvarin Sample";
    EXPECT_EQ(test::ReadFileText(folder / "sample.txt"), "Calvarin Sample 1.0.0\n");
    EXPECT_EQ(test::ReadFileText(folder / "docs" / "readme.txt"), "Read me first.\n");
    EXPECT_EQ(InstalledVersion(test::SampleUpgradeCode), "1.0.0");
}

// Products that share a folder each take only their own files with them.
TEST_F(MsiExecTest, RemovingAProductLeavesTheFilesOfAnotherInItsFolder) {
    const fs::path folder = UserPrograms() / "Calvarin Sample";
    ASSERT_EQ(RunCvMsiExec({"/i", Package("sample-1.0").string(), "/qn"}), 0);
    ASSERT_EQ(RunCvMsiExec({"/i", Package("neighbour").string(), "/qn"}), 0);

    ASSERT_EQ(RunCvMsiExec({"/x", test::Sample10Code, "/qn"}), 0);
    // Removing 1.0 leaves the neighbour's own file.
    EXPECT_EQ(test::ReadFileText(folder / "notes"), "Neighbour notes\n");
    // sample.txt is the neighbour's file as well: it stays.
    EXPECT_EQ(test::ReadFileText(folder / "sample.txt"), "Calvarin Neighbour 1.0.0\n");
    EXPECT_FALSE(fs::exists(folder / "docs")) << "a folder left empty goes";
    EXPECT_EQ(InstalledVersion(test::SampleUpgradeCode), "");
    EXPECT_EQ(InstalledVersion(test::NeighbourUpgradeCode), "1.0.0");

    // Installed again and removed after the neighbour: the last one takes the folder.
    ASSERT_EQ(RunCvMsiExec({"/i", Package("sample-1.0").string(), "/qn"}), 0);
    ASSERT_EQ(RunCvMsiExec({"/x", test::NeighbourCode, "/qn"}), 0);
    // notes belonged to the neighbour only, so it goes with it.
    EXPECT_FALSE(fs::exists(folder / "notes"));
    EXPECT_TRUE(fs::exists(folder / "sample.txt")) << "still recorded by 1.0";
    EXPECT_EQ(test::ReadFileText(folder / "docs" / "readme.txt"), "Read me first.\n");
    ASSERT_EQ(RunCvMsiExec({"/x", test::Sample10Code, "/qn"}), 0);
    // Removing the last product in the folder removes the folder itself, but never the Programs
    // folder.
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(fs::exists(UserPrograms()));
}

// What cvmsiexec writes to standard error: its own lines only, never a library's warnings.
void ExpectOnlyOwnLines(const std::string& stderrText) {
    // Every line must start with "cvmsiexec: " or "Exit code: ".
    std::istringstream lines(stderrText);
    for (std::string line; std::getline(lines, line);)
        EXPECT_TRUE(line.rfind("cvmsiexec: ", 0) == 0 || line.rfind("Exit code: ", 0) == 0) << line;
}

// libmsi trusts a package's tables: single damaged bytes made it crash while opening them. Whatever
// it does, the installer ends with an exit code of its own and closes its log.
TEST_F(MsiExecTest, ADamagedPackageEndsWithAnExitCodeAndACompleteLog) {
    const fs::path log = Profile.Root() / "damaged.log";
    // Kept from a byte-flip run: it crashed libmsi while the tables were read.
    const fs::path kept = fs::path(CV_SOURCE_DIR) / "tests" / "support" / "packages" / "damaged-table.msi";
    const test::TMsiExecRun crashed =
        test::RunCvMsiExecFully({"/i", kept.string(), "/qn", "/l*v", log.string()});
    // Signal 0 means the process ended by itself and was not killed.
    EXPECT_EQ(crashed.Signal, 0);
    EXPECT_EQ(crashed.Code, 1620);
    ExpectOnlyOwnLines(crashed.Stderr);
    std::string text = test::ReadFileText(log);
    EXPECT_NE(text.find("Exit code: 1620"), std::string::npos) << text;
    // The stop marker must come right after the last "\n=== ": with that at 500, the marker starts
    // at 501, so no marker of a later run follows it.
    EXPECT_EQ(text.rfind("=== Verbose logging stopped: "), text.rfind("\n=== ") + 1) << text;

    // Bytes flipped in the tables of a package built now: each run ends with an installer's code.
    const std::string original = test::ReadFileText(Package("sample-1.0"));
    // Each pair is an offset and the byte written there; ASSERT_LT stops the test if the package
    // is shorter than an offset.
    const std::pair<std::size_t, char> flips[] = {{6789, '\xb1'}, {6818, '\x33'}, {6915, '\x0e'},
                                                  {6981, '\x1c'}, {512, '\xff'},  {1024, '\x00'},
                                                  {4000, '\x7f'}};
    for (const auto& [offset, byte] : flips) {
        ASSERT_LT(offset, original.size());
        // Copied afresh on each pass, so every run differs from the built package in one byte
        // only.
        std::string damaged = original;
        damaged[offset] = byte;
        const fs::path package = Profile.Root() / "flipped.msi";
        test::WriteFileText(package, damaged);
        // Removed so that each check reads only this run's log.
        fs::remove(log);
        const test::TMsiExecRun run =
            test::RunCvMsiExecFully({"/i", package.string(), "/qn", "/l*v", log.string()});
        EXPECT_EQ(run.Signal, 0) << offset;
        // A flip may leave the package usable, so success is accepted alongside the two failure
        // codes.
        EXPECT_TRUE(run.Code == 0 || run.Code == 1603 || run.Code == 1620) << offset << ": " << run.Code;
        ExpectOnlyOwnLines(run.Stderr);
        text = test::ReadFileText(log);
        EXPECT_NE(text.find("Exit code: " + std::to_string(run.Code)), std::string::npos) << offset;
        EXPECT_NE(text.find("=== Verbose logging stopped: "), std::string::npos) << offset;
    }
}

// A log that cannot be written ends the run before it starts, as an unwritable log folder does.
TEST_F(MsiExecTest, ALogThatCannotBeWrittenEndsWith1622) {
    const std::string package = Package("sample-1.0").string();
    // A device that refuses writes, a log in a missing folder, and a folder given as the log file.
    for (const fs::path& log :
         {fs::path("/dev/full"), Profile.Root() / "missing" / "MSI.log", Profile.Root()}) {
        for (const char* option : {"/l*v", "/l*vx+"}) {
            const test::TMsiExecRun run =
                test::RunCvMsiExecFully({"/i", package, "/qn", option, log.string()});
            EXPECT_EQ(run.Code, 1622) << log << " " << option;
            EXPECT_NE(run.Stderr.find("cvmsiexec: cannot write the log file " + log.string()),
                      std::string::npos)
                << run.Stderr;
        }
    }
    // A run that fails on its log installs nothing.
    EXPECT_EQ(InstalledVersion(test::SampleUpgradeCode), "");
    EXPECT_FALSE(fs::exists(UserPrograms() / "Calvarin Sample"));
}

} // namespace
} // namespace cv
