/*
 * Tests a per-name exclusive lock backed by a lock file. Acquire takes the lock for a name and
 * fails while another holder has it, whether that holder is in this process or in another one.
 * Release, or the death of the holding process, frees the lock again. Other tests fix how names
 * become file names, where the file goes when XDG_RUNTIME_DIR cannot be used, and that programs
 * started by the holder do not keep the lock. Each test builds a TTempProfile first, and the
 * expected lock files sit in its RuntimeDir.
 */
#include "platform/linux/TFlockSingleInstanceLock.h"

#include "support/TChildProcess.h"
#include "support/TTempProfile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#include <vector>

using namespace cv;

TEST(SingleInstanceLock, SecondHolderInThisProcessFailsUntilReleased) {
    test::TTempProfile profile;
    TFlockSingleInstanceLock first;
    TFlockSingleInstanceLock second;
    ASSERT_TRUE(first.Acquire("CVUpdater"));
    EXPECT_TRUE(std::filesystem::exists(profile.RuntimeDir() / "CVUpdater.lock"));
    // Two lock objects in the same process exclude each other, so the lock is not owned by the
    // process as a whole. The failed Acquire leaves second not held.
    EXPECT_FALSE(second.Acquire("CVUpdater"));
    EXPECT_FALSE(second.Held());
    EXPECT_TRUE(second.Acquire("Calvarin Updater 2")); // another name is another lock
    second.Release();
    first.Release();
    // Release on second drops the other name it took. Once first releases as well, this name is
    // free again.
    EXPECT_TRUE(second.Acquire("CVUpdater"));
}

TEST(SingleInstanceLock, ExcludesAnotherProcessAndDiesWithIt) {
    test::TTempProfile profile;
    {
        // The probe acquires the named lock and reports "held" or "busy" on its output. Waiting
        // for "held" makes sure the child owns the lock before this process tries to take it.
        test::TChildProcess holder({CV_LOCK_PROBE, "Calvarin Updater 2"});
        ASSERT_EQ(holder.ReadLine(), "held");
        TFlockSingleInstanceLock mine;
        EXPECT_FALSE(mine.Acquire("Calvarin Updater 2"));

        holder.Signal(SIGKILL); // no clean-up of its own: the kernel must drop the lock
        // The child must be gone before retrying, so the Acquire below does not race the child's
        // exit.
        ASSERT_TRUE(holder.Wait());
        EXPECT_TRUE(mine.Acquire("Calvarin Updater 2"));

        // This process now holds the lock, so a fresh probe reports "busy" and exits with status
        // 3.
        test::TChildProcess second({CV_LOCK_PROBE, "Calvarin Updater 2"});
        EXPECT_EQ(second.ReadLine(), "busy");
        EXPECT_EQ(second.Wait(), 3);
    }
}

TEST(SingleInstanceLock, NamesBecomeSafeDistinctFileNames) {
    struct Case {
        std::string name;
        std::string file;
    };
    // Each case maps a name to the stem of its lock file. '/' becomes %2F, and '%' becomes %25 so
    // a name that already looks encoded stays distinct. A leading dot becomes %2E, so '.' and '..'
    // cannot name a folder. Control bytes such as tab are escaped, and other bytes pass unchanged,
    // including non-ASCII ones.
    for (const Case& c : {Case{"CVUpdater", "CVUpdater"}, Case{"Calvarin Updater 2", "Calvarin Updater 2"},
                          Case{"../../etc/x", "%2E.%2F..%2Fetc%2Fx"}, Case{"a/b", "a%2Fb"},
                          Case{"a%2Fb", "a%252Fb"}, Case{".", "%2E"}, Case{"..", "%2E."},
                          Case{"tab\there", "tab%09here"}, Case{"Ünïcode", "Ünïcode"}}) {
        EXPECT_EQ(TFlockSingleInstanceLock::EncodeFileName(c.name), c.file) << c.name;
    }
    // Long names are cut to 240 output characters, both when every byte expands to three
    // characters ('/' as %2F) and when every byte stays as one.
    EXPECT_EQ(TFlockSingleInstanceLock::EncodeFileName(std::string(1000, '/')).size(), 240u);
    EXPECT_EQ(TFlockSingleInstanceLock::EncodeFileName(std::string(1000, 'x')).size(), 240u);

    test::TTempProfile profile;
    TFlockSingleInstanceLock lock;
    // Acquire builds the file name from the encoded stem, so '../escape' stays inside the runtime
    // folder.
    ASSERT_TRUE(lock.Acquire("../escape"));
    EXPECT_TRUE(std::filesystem::exists(profile.RuntimeDir() / "%2E.%2Fescape.lock"));
}

TEST(SingleInstanceLock, FallsBackToAPrivateTmpFolderWithoutRuntimeDir) {
    test::TTempProfile profile;
    const std::string name = "cv-lock-test-" + std::to_string(getpid());
    // An empty, relative or nonexistent XDG_RUNTIME_DIR each lead to the per-user folder
    // /tmp/cvupdater-<uid>.
    for (const char* unusable : {"", "relative", "/nonexistent/run"}) {
        setenv("XDG_RUNTIME_DIR", unusable, 1);
        EXPECT_EQ(TFlockSingleInstanceLock::LockFilePath(name),
                  "/tmp/cvupdater-" + std::to_string(getuid()) + "/" + name + ".lock")
            << unusable;
    }
    unsetenv("XDG_RUNTIME_DIR");
    // The path is read with the variable unset, the same state Acquire sees next, so the file
    // Acquire creates can be removed at the end.
    const std::string path = TFlockSingleInstanceLock::LockFilePath(name);
    TFlockSingleInstanceLock first;
    TFlockSingleInstanceLock second;
    ASSERT_TRUE(first.Acquire(name));
    EXPECT_FALSE(second.Acquire(name));
    first.Release();
    std::filesystem::remove(path);
}

// A runtime folder that exists but cannot hold a file (a read-only mount, another user's folder):
// nobody holds the lock there, so the private fallback must take it.
TEST(SingleInstanceLock, FallsBackWhenTheRuntimeFolderCannotHoldTheLock) {
    test::TTempProfile profile;
    const std::string name = "cv-lock-test-" + std::to_string(getpid());
    const std::string fallback = "/tmp/cvupdater-" + std::to_string(getuid()) + "/" + name + ".lock";
    std::vector<std::string> unwritable = {"/sys", "/proc"}; // no new files there, not even for root
    const std::filesystem::path readOnly = profile.Root() / "read-only-run";
    // Folder permissions do not stop root, so the read-only folder is a valid case only for other
    // users.
    if (geteuid() != 0) {
        std::filesystem::create_directory(readOnly);
        std::filesystem::permissions(readOnly,
                                     std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        unwritable.push_back(readOnly.string());
    }
    for (const std::string& folder : unwritable) {
        setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
        // LockFilePath judges the folder by whether it can hold a new file, not only by whether it
        // exists.
        EXPECT_EQ(TFlockSingleInstanceLock::LockFilePath(name), fallback) << folder;
        TFlockSingleInstanceLock first;
        ASSERT_TRUE(first.Acquire(name)) << folder;
        // Another holder is still told apart: it finds the same file taken.
        TFlockSingleInstanceLock second;
        EXPECT_FALSE(second.Acquire(name)) << folder;
    }
    std::filesystem::remove(fallback);
}

TEST(SingleInstanceLock, ProgramsStartedByTheHolderDoNotKeepIt) {
    test::TTempProfile profile;
    TFlockSingleInstanceLock mine;
    ASSERT_TRUE(mine.Acquire("CVUpdater"));
    test::TChildProcess started({"/bin/cat"}); // runs on after the holder let go
    mine.Release();
    // If cat had inherited the lock's descriptor, the lock would stay held after Release. The
    // probe reporting "held" shows the descriptor was not passed on.
    test::TChildProcess next({CV_LOCK_PROBE, "CVUpdater"});
    EXPECT_EQ(next.ReadLine(), "held");
    // The probe keeps the lock until its stdin closes, then exits with status 0.
    next.CloseStdin();
    EXPECT_EQ(next.Wait(), 0);
}
