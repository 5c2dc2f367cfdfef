/*
 * Checks TLinuxSystem on the machine the tests run on: the version note read from the project's
 * lock probe executable, a clean nullopt for files without one, the path of the running test
 * binary, how the local data folder follows XDG_DATA_HOME, and plausible kernel facts.
 */
#include "platform/linux/TLinuxSystem.h"

#include "support/TTempProfile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace cv;

TEST(LinuxSystem, ReadsTheVersionNoteOfOurExecutables) {
    TLinuxSystem system;
    EXPECT_EQ(system.FileVersionText(CV_LOCK_PROBE), std::optional<std::string>(CV_PROJECT_VERSION));
}

TEST(LinuxSystem, FileVersionTextFailsCleanlyWithoutANote) {
    test::TTempDir dir;
    const std::string cut = (dir.Path() / "cut").string();
    const std::string probe = test::ReadFileText(CV_LOCK_PROBE);
    test::WriteFileText(cut, probe.substr(0, 64)); // an ELF header whose sections lie beyond the end
    test::WriteFileText(dir.Path() / "plain.txt", "just text\n");
    test::WriteFileText(dir.Path() / "empty", "");
    TLinuxSystem system;
    for (const std::string& path :
         {(dir.Path() / "plain.txt").string(), (dir.Path() / "empty").string(), cut,
          (dir.Path() / "missing").string(), dir.Path().string(), std::string("/bin/sh")}) {
        // Text, an empty file, a cut ELF, a missing path, a directory and an executable without
        // the project's note each give nullopt rather than an error.
        EXPECT_EQ(system.FileVersionText(path), std::nullopt) << path;
    }
}

TEST(LinuxSystem, ExecutablePathIsTheRunningProgram) {
    TLinuxSystem system;
    const std::filesystem::path self = system.ExecutablePath();
    EXPECT_TRUE(self.is_absolute());
    EXPECT_EQ(self.filename(), "cv_platform_tests");
}

TEST(LinuxSystem, LocalAppDataFolderFollowsXdgDataHome) {
    test::TTempProfile profile;
    TLinuxSystem system;
    EXPECT_EQ(system.LocalAppDataFolder(), profile.DataHome().string());
    // A trailing slash is dropped, so the folder still equals the profile's data home.
    setenv("XDG_DATA_HOME", (profile.DataHome().string() + "/").c_str(), 1);
    EXPECT_EQ(system.LocalAppDataFolder(), profile.DataHome().string());
    // An empty or relative value is ignored, and the folder falls back to .local/share under the
    // profile's home.
    for (const char* ignored : {"", "relative/path"}) {
        setenv("XDG_DATA_HOME", ignored, 1);
        EXPECT_EQ(system.LocalAppDataFolder(), profile.Home().string() + "/.local/share") << ignored;
    }
}

TEST(LinuxSystem, KernelFactsArePlausible) {
    TLinuxSystem system;
    // Only a lower bound, since the exact kernel differs from machine to machine.
    EXPECT_GE(system.OSMajorVersion(), 3);
#if defined(__x86_64__) || defined(__aarch64__)
    EXPECT_TRUE(system.Is64Bit());
#endif
}
