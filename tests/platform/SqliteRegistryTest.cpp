/*
 * Tests a registry that keeps each hive in its own SQLite file. Keys and values round-trip through
 * the file, names compare without ASCII case, enumeration keeps creation order, and deleting a key
 * removes its whole subtree. Later tests cover where the files go, how unwritable locations and
 * read-only helper files fail, how nested transactions roll back, and how threads and separate
 * processes serialize read-modify-write updates. They also cover how a per-hive change stamp and
 * read snapshots behave across connections. Every test uses the fixture's temporary profile for
 * its folders, and extra TSqliteRegistry objects stand for other processes.
 */
#include "platform/linux/TSqliteRegistry.h"

#include "support/TTempProfile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <future>
#include <grp.h>
#include <set>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Passed to posix_spawn so the writer children get this process's environment and resolve the same
// hive files.
extern char** environ;

namespace fs = std::filesystem;
using cv::ERegistryError;
using cv::THive;
using cv::TRegType;
using cv::TRegValue;
using cv::TSqliteRegistry;

namespace {

// Every hive, for tests that must show each one behaves alike and stays apart from the others.
constexpr THive AllHives[] = {THive::CurrentUser, THive::LocalMachine, THive::ClassesRoot, THive::Users};

// Members are built in declaration order, so Profile is ready before Registry is constructed and
// is destroyed after it.
class SqliteRegistry : public ::testing::Test {
protected:
    cv::test::TTempProfile Profile;
    TSqliteRegistry Registry;
};

// Collects only the names, in the order EnumValues yields them, so order tests can compare names
// without their values.
std::vector<std::string> ValueNames(TSqliteRegistry& registry, THive hive, const std::string& path) {
    std::vector<std::string> names;
    for (const auto& [name, value] : registry.EnumValues(hive, path))
        names.push_back(name);
    return names;
}

} // namespace

TEST_F(SqliteRegistry, EveryValueKindRoundTripsThroughTheFile) {
    // Covers the empty name, an empty string, bytes that are not valid UTF-8, an empty binary and
    // an unknown type number. Each one must come back byte for byte.
    const std::vector<std::pair<std::string, TRegValue>> values = {
        {"sz", TRegValue::String("plain text")},
        {"", TRegValue::String("the default value")},
        {"empty", TRegValue::String("")},
        {"latin1", TRegValue::String("gr\xFC\xDF")}, // 8-bit text that is not UTF-8
        {"expand", TRegValue::String("%HOME%\\bin", TRegType::ExpandSz)},
        {"dword", TRegValue::Dword(0xDEADBEEF)},
        {"binary", TRegValue::Binary({0x00, 0xFF, 0x00, 0x7F})},
        {"nobytes", TRegValue::Binary({})},
        {"multi", TRegValue::MultiString({"first", "second", "third"})},
        {"qword", TRegValue{static_cast<TRegType>(11), {1, 2, 3, 4, 5, 6, 7, 8}}}, // a type we don't know
    };
    Registry.CreateKey(THive::CurrentUser, "Software\\Calvarin\\UPDATER");
    for (const auto& [name, value] : values)
        Registry.SetValue(THive::CurrentUser, "Software\\Calvarin\\UPDATER", name, value);

    // A second object reads through its own connection, so the values must have reached the file
    // and not just this object's state.
    TSqliteRegistry reopened;
    for (const auto& [name, value] : values) {
        const auto read = reopened.GetValue(THive::CurrentUser, "Software\\Calvarin\\UPDATER", name);
        ASSERT_TRUE(read) << name;
        EXPECT_EQ(*read, value) << name;
    }
    // Comparing the whole list also checks that values come back in the order they were set.
    EXPECT_EQ(reopened.EnumValues(THive::CurrentUser, "Software\\Calvarin\\UPDATER"), values);
}

TEST_F(SqliteRegistry, NamesCompareWithoutCaseAndKeepTheirFirstSpelling) {
    Registry.CreateKey(THive::CurrentUser, "Software\\Calvarin");
    // Differently cased paths reach the same keys. The stored spelling is whichever came first, as
    // the enumerations below show.
    Registry.CreateKey(THive::CurrentUser, "SOFTWARE\\calvarin\\Sessions");
    Registry.CreateKey(THive::CurrentUser, "software\\CALVARIN\\SESSIONS\\http://Host");
    EXPECT_EQ(Registry.EnumSubKeys(THive::CurrentUser, ""), std::vector<std::string>{"Software"});
    EXPECT_EQ(Registry.EnumSubKeys(THive::CurrentUser, "software"), std::vector<std::string>{"Calvarin"});
    EXPECT_EQ(Registry.EnumSubKeys(THive::CurrentUser, "Software\\Calvarin"),
              std::vector<std::string>{"Sessions"});
    EXPECT_TRUE(Registry.KeyExists(THive::CurrentUser, "SOFTWARE\\CALVARIN\\SESSIONS\\HTTP://HOST"));

    Registry.SetValue(THive::CurrentUser, "Software\\Calvarin", "Password", TRegValue::String("one"));
    // Writing through a name in another case replaces the data but keeps the stored name
    // "Password".
    Registry.SetValue(THive::CurrentUser, "software\\calvarin", "PASSWORD", TRegValue::String("two"));
    EXPECT_EQ(ValueNames(Registry, THive::CurrentUser, "Software\\Calvarin"),
              std::vector<std::string>{"Password"});
    EXPECT_EQ(Registry.GetValue(THive::CurrentUser, "Software\\Calvarin", "password"),
              TRegValue::String("two"));
    EXPECT_TRUE(Registry.DeleteValue(THive::CurrentUser, "SOFTWARE\\Calvarin", "pAsSwOrD"));
    EXPECT_FALSE(Registry.GetValue(THive::CurrentUser, "Software\\Calvarin", "Password"));

    // Only ASCII letters fold: these are two different names.
    Registry.SetValue(THive::CurrentUser, "Software\\Calvarin", "\xC4", TRegValue::Dword(1));
    Registry.SetValue(THive::CurrentUser, "Software\\Calvarin", "\xE4", TRegValue::Dword(2));
    // Two entries show that the two names were not folded into one.
    EXPECT_EQ(Registry.EnumValues(THive::CurrentUser, "Software\\Calvarin").size(), 2u);
}

TEST_F(SqliteRegistry, KeyPathsIgnoreSurplusBackslashes) {
    // Leading, doubled and trailing backslashes are dropped, so this creates A and A\B.
    Registry.CreateKey(THive::CurrentUser, "\\A\\\\B\\");
    EXPECT_TRUE(Registry.KeyExists(THive::CurrentUser, "A\\B"));
    EXPECT_TRUE(Registry.KeyExists(THive::CurrentUser, "\\\\a\\b\\\\"));
    EXPECT_EQ(Registry.EnumSubKeys(THive::CurrentUser, "A"), std::vector<std::string>{"B"});
    // The empty path is the hive's root key, which may hold values too.
    Registry.SetValue(THive::CurrentUser, "\\", "top", TRegValue::Dword(7));
    EXPECT_EQ(Registry.GetValue(THive::CurrentUser, "", "TOP"), TRegValue::Dword(7));
    // The root key cannot be deleted. Asking for it as "\" throws rather than returning false.
    EXPECT_THROW(Registry.DeleteKey(THive::CurrentUser, "\\"), ERegistryError);
}

TEST_F(SqliteRegistry, DeletingAKeyRemovesEverythingBelowIt) {
    Registry.CreateKey(THive::CurrentUser, "Root\\Doomed\\Child\\Grandchild");
    Registry.CreateKey(THive::CurrentUser, "Root\\Kept");
    Registry.SetValue(THive::CurrentUser, "Root\\Doomed", "v", TRegValue::Dword(1));
    Registry.SetValue(THive::CurrentUser, "Root\\Doomed\\Child\\Grandchild", "w", TRegValue::Dword(2));
    Registry.SetValue(THive::CurrentUser, "Root\\Kept", "k", TRegValue::Dword(3));

    // The path matches without case, and the call returns true because the key existed.
    EXPECT_TRUE(Registry.DeleteKey(THive::CurrentUser, "root\\DOOMED"));
    EXPECT_FALSE(Registry.KeyExists(THive::CurrentUser, "Root\\Doomed"));
    EXPECT_FALSE(Registry.KeyExists(THive::CurrentUser, "Root\\Doomed\\Child\\Grandchild"));
    EXPECT_EQ(Registry.EnumSubKeys(THive::CurrentUser, "Root"), std::vector<std::string>{"Kept"});
    EXPECT_EQ(Registry.GetValue(THive::CurrentUser, "Root\\Kept", "k"), TRegValue::Dword(3));
    // Nothing of the old subtree comes back with a key of the same name.
    Registry.CreateKey(THive::CurrentUser, "Root\\Doomed\\Child\\Grandchild");
    EXPECT_TRUE(Registry.EnumValues(THive::CurrentUser, "Root\\Doomed").empty());
    EXPECT_TRUE(Registry.EnumValues(THive::CurrentUser, "Root\\Doomed\\Child\\Grandchild").empty());
    EXPECT_TRUE(Registry.EnumSubKeys(THive::CurrentUser, "Root\\Doomed\\Child\\Grandchild").empty());

    EXPECT_TRUE(Registry.DeleteKey(THive::CurrentUser, "Root\\Doomed"));
    // Deleting a key that is already gone reports false instead of throwing.
    EXPECT_FALSE(Registry.DeleteKey(THive::CurrentUser, "Root\\Doomed"));
}

TEST_F(SqliteRegistry, EnumerationFollowsCreationOrder) {
    for (const char* name : {"zeta", "Alpha", "mid"})
        Registry.CreateKey(THive::CurrentUser, std::string("K\\") + name);
    EXPECT_EQ(Registry.EnumSubKeys(THive::CurrentUser, "K"),
              (std::vector<std::string>{"zeta", "Alpha", "mid"}));

    for (const char* name : {"c", "A", "b"})
        Registry.SetValue(THive::CurrentUser, "K", name, TRegValue::Dword(0));
    Registry.SetValue(THive::CurrentUser, "K", "C", TRegValue::Dword(1)); // an update keeps its place
    EXPECT_EQ(ValueNames(Registry, THive::CurrentUser, "K"), (std::vector<std::string>{"c", "A", "b"}));
    Registry.DeleteValue(THive::CurrentUser, "K", "c");
    Registry.SetValue(THive::CurrentUser, "K", "c", TRegValue::Dword(2)); // re-created: now last
    EXPECT_EQ(ValueNames(Registry, THive::CurrentUser, "K"), (std::vector<std::string>{"A", "b", "c"}));
}

TEST_F(SqliteRegistry, MissingKeysAndValues) {
    // Setting a value needs an existing key. Reads of missing keys return nothing, but this write
    // throws.
    EXPECT_THROW(Registry.SetValue(THive::CurrentUser, "No\\Such", "v", TRegValue::Dword(1)), ERegistryError);
    Registry.CreateKey(THive::CurrentUser, "Some");
    EXPECT_FALSE(Registry.GetValue(THive::CurrentUser, "Some", "v"));
    EXPECT_FALSE(Registry.GetValue(THive::CurrentUser, "Some\\Other", "v"));
    EXPECT_FALSE(Registry.DeleteValue(THive::CurrentUser, "Some", "v"));
    EXPECT_FALSE(Registry.DeleteKey(THive::CurrentUser, "Some\\Other"));
    EXPECT_TRUE(Registry.EnumSubKeys(THive::CurrentUser, "Other").empty());
    EXPECT_TRUE(Registry.EnumValues(THive::CurrentUser, "Other").empty());
}

TEST_F(SqliteRegistry, MissingHivesReadAsEmptyWithoutCreatingAnything) {
    for (THive hive : AllHives) {
        // The root of every hive counts as existing even before the hive's file exists.
        EXPECT_TRUE(Registry.KeyExists(hive, ""));
        EXPECT_FALSE(Registry.KeyExists(hive, "Software"));
        EXPECT_FALSE(Registry.GetValue(hive, "Software", "v"));
        EXPECT_TRUE(Registry.EnumSubKeys(hive, "").empty());
        EXPECT_TRUE(Registry.EnumValues(hive, "").empty());
        EXPECT_FALSE(Registry.DeleteValue(hive, "Software", "v"));
        EXPECT_FALSE(Registry.DeleteKey(hive, "Software"));
    }
    // Reads and failed deletes must not create a folder or a file for any hive.
    EXPECT_FALSE(fs::exists(Profile.ConfigHome() / "Calvarin"));
    EXPECT_FALSE(fs::exists(Profile.MachineDir() / "registry"));
}

TEST_F(SqliteRegistry, HivesLiveInTheirOwnFiles) {
    // The current user's hive lives under the config home. The other three share the machine
    // folder.
    EXPECT_EQ(Registry.HivePath(THive::CurrentUser), Profile.ConfigHome() / "Calvarin/registry/HKCU.sqlite");
    EXPECT_EQ(Registry.HivePath(THive::LocalMachine), Profile.MachineDir() / "registry/HKLM.sqlite");
    EXPECT_EQ(Registry.HivePath(THive::ClassesRoot), Profile.MachineDir() / "registry/HKCR.sqlite");
    EXPECT_EQ(Registry.HivePath(THive::Users), Profile.MachineDir() / "registry/HKU.sqlite");

    int n = 0;
    for (THive hive : AllHives) {
        Registry.CreateKey(hive, "Key");
        // Each hive gets its own number from 1 to 4. Reading them all back after every write shows
        // that no hive shares another's file.
        Registry.SetValue(hive, "Key", "which", TRegValue::Dword(++n));
        EXPECT_TRUE(fs::exists(Registry.HivePath(hive)));
    }
    n = 0;
    for (THive hive : AllHives)
        EXPECT_EQ(Registry.GetValue(hive, "Key", "which"), TRegValue::Dword(++n));
}

TEST_F(SqliteRegistry, EnvironmentChoosesTheFolders) {
    const cv::test::TTempDir other;
    // CALVARIN_MACHINE_DIR moves the machine hives. With XDG_CONFIG_HOME unset, the user hive
    // falls back to ~/.config under the home folder.
    setenv("CALVARIN_MACHINE_DIR", other.Path().c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    // Built after the variables change, so it uses the new folders. The fixture's Registry was
    // built earlier and keeps its own folders, as the check on "Moved" shows.
    TSqliteRegistry moved;
    EXPECT_EQ(moved.HivePath(THive::LocalMachine), other.Path() / "registry/HKLM.sqlite");
    EXPECT_EQ(moved.HivePath(THive::CurrentUser), Profile.Home() / ".config/Calvarin/registry/HKCU.sqlite");
    moved.CreateKey(THive::LocalMachine, "Moved");
    EXPECT_TRUE(fs::exists(other.Path() / "registry/HKLM.sqlite"));
    EXPECT_FALSE(Registry.KeyExists(THive::LocalMachine, "Moved")); // the profile's machine hive

    unsetenv("CALVARIN_MACHINE_DIR");
    // Without the variable, the machine folder is the fixed system location.
    EXPECT_EQ(TSqliteRegistry::DefaultHivePath(THive::Users),
              fs::path("/var/lib/calvarin/registry/HKU.sqlite"));
}

TEST_F(SqliteRegistry, AnUnwritableLocationFailsWritesButNotReads) {
    // A file where the folder should be stops even root.
    cv::test::WriteFileText(Profile.Root() / "blocked", "");
    // A regular file in place of the machine folder makes creating the registry folder fail.
    setenv("CALVARIN_MACHINE_DIR", (Profile.Root() / "blocked").c_str(), 1);
    TSqliteRegistry blocked;
    EXPECT_THROW(blocked.CreateKey(THive::LocalMachine, "Key"), ERegistryError);
    EXPECT_THROW(blocked.RunInTransaction(THive::LocalMachine, [] {}), ERegistryError);
    // Reads still work here and simply find nothing.
    EXPECT_FALSE(blocked.KeyExists(THive::LocalMachine, "Key"));
    EXPECT_TRUE(blocked.EnumSubKeys(THive::LocalMachine, "").empty());

    if (geteuid() != 0) { // folder rights mean nothing to root
        const fs::path folder = Profile.MachineDir() / "registry";
        fs::create_directories(folder);
        // With read and search rights but no write right, the hive file cannot be created inside
        // this folder.
        fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_THROW(Registry.CreateKey(THive::LocalMachine, "Key"), ERegistryError);
        fs::permissions(folder, fs::perms::owner_all);
    }
}

TEST_F(SqliteRegistry, AFailedTransactionLeavesNothingBehind) {
    Registry.CreateKey(THive::CurrentUser, "Tx");
    Registry.SetValue(THive::CurrentUser, "Tx", "kept", TRegValue::Dword(1));
    EXPECT_THROW(Registry.RunInTransaction(
                     THive::CurrentUser,
                     [&] {
                         Registry.SetValue(THive::CurrentUser, "Tx", "kept", TRegValue::Dword(2));
                         Registry.CreateKey(THive::CurrentUser, "Tx\\New");
                         // The nested call does not commit on its own. It becomes part of the
                         // outer transaction, so the throw below undoes it too.
                         Registry.RunInTransaction(THive::CurrentUser, [&] {
                             Registry.SetValue(THive::CurrentUser, "Tx\\New", "inner", TRegValue::Dword(3));
                         });
                         // Inside the transaction its own writes are visible.
                         EXPECT_TRUE(Registry.GetValue(THive::CurrentUser, "Tx\\New", "inner"));
                         throw std::runtime_error("boom");
                     }),
                 std::runtime_error);
    // Both the overwrite and the new key were rolled back.
    EXPECT_EQ(Registry.GetValue(THive::CurrentUser, "Tx", "kept"), TRegValue::Dword(1));
    EXPECT_FALSE(Registry.KeyExists(THive::CurrentUser, "Tx\\New"));

    // A nested transaction that fails undoes only its own part when the outer one carries on.
    Registry.RunInTransaction(THive::CurrentUser, [&] {
        Registry.SetValue(THive::CurrentUser, "Tx", "outer", TRegValue::Dword(4));
        try {
            // The inner throw is caught inside the outer lambda. Only the inner part is undone,
            // and the outer transaction continues.
            Registry.RunInTransaction(THive::CurrentUser, [&] {
                Registry.SetValue(THive::CurrentUser, "Tx", "inner", TRegValue::Dword(5));
                throw std::runtime_error("inner");
            });
        } catch (const std::runtime_error&) {
        }
        // An ERegistryError caught inside the outer transaction does not abort it, so "outer" is
        // still committed below.
        EXPECT_THROW(Registry.SetValue(THive::CurrentUser, "Tx\\Missing", "v", TRegValue::Dword(6)),
                     ERegistryError);
    });
    EXPECT_EQ(Registry.GetValue(THive::CurrentUser, "Tx", "outer"), TRegValue::Dword(4));
    EXPECT_FALSE(Registry.GetValue(THive::CurrentUser, "Tx", "inner"));
    // The registry is usable afterwards.
    Registry.SetValue(THive::CurrentUser, "Tx", "after", TRegValue::Dword(7));
    EXPECT_EQ(Registry.GetValue(THive::CurrentUser, "Tx", "after"), TRegValue::Dword(7));
}

TEST_F(SqliteRegistry, ThreadsWaitForEachOthersTransactions) {
    // Four threads each run 50 transactions. The counter must end at 200, and there must be 200
    // distinct names plus "counter", 201 values in all.
    constexpr int Threads = 4;
    constexpr int Increments = 50;
    Registry.CreateKey(THive::CurrentUser, "Shared");
    std::vector<std::thread> threads;
    // Exceptions are counted instead of escaping the thread, where an uncaught one would end the
    // process.
    std::atomic<int> failures{0};
    for (int t = 0; t < Threads; ++t) {
        threads.emplace_back([&, t] {
            try {
                for (int i = 0; i < Increments; ++i) {
                    // Read-modify-write: any interleaving inside a transaction would lose increments.
                    Registry.RunInTransaction(THive::CurrentUser, [&] {
                        const auto counter = Registry.GetValue(THive::CurrentUser, "Shared", "counter");
                        Registry.SetValue(THive::CurrentUser, "Shared", "counter",
                                          TRegValue::Dword(counter ? counter->AsDword() + 1 : 1));
                    });
                    // A write outside any transaction, also made through the one Registry object
                    // that all threads share.
                    Registry.SetValue(THive::CurrentUser, "Shared",
                                      std::to_string(t) + "_" + std::to_string(i), TRegValue::Dword(0));
                }
            } catch (const std::exception& e) {
                ADD_FAILURE() << e.what();
                ++failures;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(Registry.GetValue(THive::CurrentUser, "Shared", "counter"),
              TRegValue::Dword(Threads * Increments));
    EXPECT_EQ(Registry.EnumValues(THive::CurrentUser, "Shared").size(),
              std::size_t{Threads * Increments + 1});
}

TEST_F(SqliteRegistry, ProcessesWritingTheSameKeyLoseNothing) {
    constexpr int Writers = 3;
    constexpr int Count = 60;
    // A start gate. Each child's stdin becomes the read end, and the child's copy of the write end
    // is closed, so only the parent can hold them back from end of file.
    int startPipe[2];
    ASSERT_EQ(pipe(startPipe), 0);
    std::vector<pid_t> children;
    for (int w = 0; w < Writers; ++w) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, startPipe[0], STDIN_FILENO);
        posix_spawn_file_actions_addclose(&actions, startPipe[1]);
        const std::string id = "w" + std::to_string(w);
        const std::string count = std::to_string(Count);
        // Each writer gets the key path, its own id and how many increments to make.
        std::vector<char*> argv = {const_cast<char*>(CV_REGISTRY_WRITER), const_cast<char*>("Software\\Race"),
                                   const_cast<char*>(id.c_str()), const_cast<char*>(count.c_str()), nullptr};
        pid_t pid = 0;
        const int rc = posix_spawn(&pid, CV_REGISTRY_WRITER, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ASSERT_EQ(rc, 0);
        children.push_back(pid);
    }
    // Closing the pipe releases all writers at once; the hive file does not exist yet either.
    close(startPipe[0]);
    close(startPipe[1]);
    for (pid_t pid : children) {
        int status = 0;
        // Every writer must exit with status 0. Three writers of 60 each give a counter of 180,
        // plus 180 named values and the counter itself.
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
    EXPECT_EQ(Registry.GetValue(THive::CurrentUser, "software\\race", "counter"),
              TRegValue::Dword(Writers * Count));
    const auto values = Registry.EnumValues(THive::CurrentUser, "Software\\Race");
    EXPECT_EQ(values.size(), std::size_t{Writers * Count + 1});
    // Concurrent creation of the same key yields a single subkey, not one per writer.
    EXPECT_EQ(Registry.EnumSubKeys(THive::CurrentUser, "Software"), std::vector<std::string>{"Race"});
}

TEST_F(SqliteRegistry, ChangeStampMovesWithEveryChangeByAnyConnectionAndOnlyThen) {
    constexpr THive HKCU = THive::CurrentUser;
    // The stamp compares equal to 0, rather than being an empty optional, for a hive with no file.
    EXPECT_EQ(Registry.ChangeStamp(HKCU), 0) << "a hive without a file is empty";
    Registry.CreateKey(HKCU, "K");
    const std::optional<std::int64_t> created = Registry.ChangeStamp(HKCU);
    ASSERT_TRUE(created);

    // What changes no row leaves the stamp as it is.
    Registry.GetValue(HKCU, "K", "v");
    // This is the same key in another case, so nothing is created.
    Registry.CreateKey(HKCU, "k");
    EXPECT_FALSE(Registry.DeleteValue(HKCU, "K", "none"));
    EXPECT_FALSE(Registry.DeleteKey(HKCU, "K\\none"));
    // An empty transaction and a rolled-back write change no rows either.
    Registry.RunInTransaction(HKCU, [] {});
    EXPECT_THROW(Registry.RunInTransaction(HKCU,
                                           [&] {
                                               Registry.SetValue(HKCU, "K", "v", TRegValue::Dword(9));
                                               throw std::runtime_error("undone");
                                           }),
                 std::runtime_error);
    EXPECT_EQ(Registry.ChangeStamp(HKCU), created);

    // Every change moves it, whichever connection makes it (another one stands for another process).
    TSqliteRegistry other;
    const std::vector<std::function<void()>> changes = {
        [&] { Registry.SetValue(HKCU, "K", "v", TRegValue::Dword(1)); },
        [&] { other.SetValue(HKCU, "K", "v", TRegValue::Dword(2)); },
        [&] { other.CreateKey(HKCU, "K\\Sub"); },
        [&] { Registry.DeleteKey(HKCU, "K\\Sub"); },
        [&] { other.DeleteValue(HKCU, "K", "v"); },
    };
    // After each change the stamp must be one not seen before, and the other connection must read
    // the same value.
    std::set<std::int64_t> seen = {*created};
    for (std::size_t i = 0; i < changes.size(); ++i) {
        changes[i]();
        const std::optional<std::int64_t> stamp = Registry.ChangeStamp(HKCU);
        ASSERT_TRUE(stamp) << i;
        EXPECT_TRUE(seen.insert(*stamp).second) << "change " << i << " left the stamp";
        EXPECT_EQ(other.ChangeStamp(HKCU), stamp) << i;
    }
    EXPECT_EQ(Registry.ChangeStamp(THive::LocalMachine), 0) << "each hive has its own";

    // A hive made anew does not repeat the numbers of another one.
    const cv::test::TTempProfile anew;
    TSqliteRegistry fresh;
    fresh.CreateKey(HKCU, "K");
    // value_or falls back to a stamp that is already in seen, so a missing stamp fails the check
    // as well.
    EXPECT_FALSE(seen.contains(fresh.ChangeStamp(HKCU).value_or(*created)));
}

TEST_F(SqliteRegistry, OpeningAKeyThatExistsWaitsForNoWriter) {
    constexpr THive HKCU = THive::CurrentUser;
    Registry.CreateKey(HKCU, "Software\\Held");
    // Another connection holds the hive's write lock, as another process writing would.
    TSqliteRegistry writer;
    std::promise<void> holding;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // The holder thread keeps its transaction open, with the write not yet committed, until
    // release is set.
    std::thread holder([&] {
        writer.RunInTransaction(HKCU, [&] {
            writer.SetValue(HKCU, "Software\\Held", "w", TRegValue::Dword(1));
            holding.set_value();
            released.wait();
        });
    });
    // Waits until the write lock is surely held before the reads start.
    holding.get_future().wait();

    auto reads = std::async(std::launch::async, [&] {
        // Creating a key that already exists, here in another spelling, must not need the write
        // lock.
        Registry.CreateKey(HKCU, "SOFTWARE\\held");
        Registry.RunInReadTransaction([&] { Registry.KeyExists(HKCU, "Software\\Held"); });
        return Registry.GetValue(HKCU, "Software\\Held", "w");
    });
    // Waiting for the lock would take the busy timeout of 30 seconds.
    const bool finished = reads.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    // Released before join on every path. Joining first would wait forever, since the holder is
    // waiting on this promise.
    release.set_value();
    holder.join();
    EXPECT_TRUE(finished) << "a read waited for the writer";
    // The read ran while the write was still open, so it found no value.
    EXPECT_FALSE(reads.get()) << "the write was not committed yet";
    EXPECT_EQ(Registry.GetValue(HKCU, "Software\\Held", "w"), TRegValue::Dword(1));
}

TEST_F(SqliteRegistry, AReadTransactionSeesOneMomentUntilItWritesItself) {
    constexpr THive HKCU = THive::CurrentUser;
    Registry.CreateKey(HKCU, "Snap");
    Registry.SetValue(HKCU, "Snap", "v", TRegValue::Dword(1));
    TSqliteRegistry other;
    // Inside the read transaction, this connection keeps seeing the state of its first read.
    Registry.RunInReadTransaction([&] {
        EXPECT_EQ(Registry.GetValue(HKCU, "Snap", "v"), TRegValue::Dword(1));
        // Another process's writes go through meanwhile, but are not seen.
        other.SetValue(HKCU, "Snap", "v", TRegValue::Dword(2));
        other.CreateKey(HKCU, "Snap\\New");
        EXPECT_EQ(Registry.GetValue(HKCU, "Snap", "v"), TRegValue::Dword(1));
        EXPECT_FALSE(Registry.KeyExists(HKCU, "Snap\\New"));
        EXPECT_TRUE(Registry.EnumSubKeys(HKCU, "Snap").empty());
        // A write of its own ends the moment: it reads its write and everything before it.
        Registry.SetValue(HKCU, "Snap", "own", TRegValue::Dword(3));
        EXPECT_EQ(Registry.GetValue(HKCU, "Snap", "v"), TRegValue::Dword(2));
        EXPECT_TRUE(Registry.KeyExists(HKCU, "Snap\\New"));
    });
    // The connection's own write was committed when the read transaction ended.
    EXPECT_EQ(other.GetValue(HKCU, "Snap", "own"), TRegValue::Dword(3));

    // An error ends it too.
    EXPECT_THROW(Registry.RunInReadTransaction([&] {
        Registry.GetValue(HKCU, "Snap", "v");
        throw std::runtime_error("stop");
    }),
                 std::runtime_error);
    other.SetValue(HKCU, "Snap", "v", TRegValue::Dword(4));
    // After the throw the snapshot is gone, so the next read sees the other connection's latest
    // value.
    EXPECT_EQ(Registry.GetValue(HKCU, "Snap", "v"), TRegValue::Dword(4));
}

TEST_F(SqliteRegistry, KeysFoundBeforeAreLookedUpAgainAfterAnyWrite) {
    constexpr THive HKCU = THive::CurrentUser;
    const std::vector<std::string> path = {"P\\Q\\R", "Z\\Q\\R"};
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "another connection writes" : "this one writes");
        TSqliteRegistry other;
        // Round 0 writes through another connection and round 1 through Registry itself. In both
        // cases Registry must forget the keys it looked up before.
        TSqliteRegistry& writer = round == 0 ? other : Registry;
        Registry.CreateKey(HKCU, path[0]);
        Registry.SetValue(HKCU, path[0], "v", TRegValue::String("first"));
        EXPECT_EQ(Registry.GetValue(HKCU, path[0], "v"), TRegValue::String("first"));
        // With the hive emptied, new keys take the ids the removed ones had.
        writer.DeleteKey(HKCU, "P");
        writer.CreateKey(HKCU, path[1]);
        writer.SetValue(HKCU, path[1], "v", TRegValue::String("second"));
        // Had Registry reused the id it found earlier for P\Q\R, this read would return "second"
        // from Z\Q\R, which now holds that id.
        EXPECT_FALSE(Registry.GetValue(HKCU, path[0], "v"));
        EXPECT_FALSE(Registry.KeyExists(HKCU, "P\\Q"));
        EXPECT_EQ(Registry.GetValue(HKCU, path[1], "v"), TRegValue::String("second"));
        // Empties the hive again so the next round starts from the same state.
        writer.DeleteKey(HKCU, "Z");
    }
}

namespace cv {
// Readable failure messages for values.
void PrintTo(const TRegValue& value, std::ostream* out) {
    *out << "type " << static_cast<std::uint32_t>(value.Type) << " [";
    // Bytes are printed as decimal numbers after the type number, so failure messages show binary
    // data readably.
    for (std::uint8_t byte : value.Data)
        *out << ' ' << static_cast<int>(byte);
    *out << " ]";
}
} // namespace cv

namespace {

// Runs fn under a user whose file rights count: in this process for an ordinary user, in a child
// process as "nobody" (owning owned, except for the file kept) when the tests run as root. Returns
// fn's complaint, empty when all went well.
std::string RunWithFileRights(const fs::path& owned, const std::function<std::string()>& fn,
                              const fs::path& kept = {}) {
    // Exceptions are turned into complaints, so a throw in fn is reported like any other failure
    // and never escapes the child process.
    const auto guarded = [&]() -> std::string {
        try {
            return fn();
        } catch (const std::exception& e) {
            return std::string("unexpected exception: ") + e.what();
        }
    };
    // A non-root user is already bound by file rights, so fn runs here directly.
    if (geteuid() != 0)
        return guarded();
    // The user and group id used for "nobody".
    constexpr uid_t Nobody = 65534;
    // lchown changes each entry itself and not the target of a symlink. kept stays with root, so a
    // test can show a file the child cannot mend.
    for (const auto& entry : fs::recursive_directory_iterator(owned)) {
        if (entry.path() != kept && lchown(entry.path().c_str(), Nobody, Nobody) != 0)
            return "cannot hand " + entry.path().string() + " to nobody";
    }
    // The iterator does not visit owned itself, so owned is handed over separately.
    if (chown(owned.c_str(), Nobody, Nobody) != 0)
        return "cannot hand " + owned.string() + " to nobody";
    int channel[2];
    if (pipe(channel) != 0)
        return "no pipe";
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        std::string complaint;
        // Groups and the group id are dropped before the user id, because after setuid to nobody
        // the process may no longer change them.
        if (setgroups(0, nullptr) != 0 || setgid(Nobody) != 0 || setuid(Nobody) != 0)
            complaint = "cannot become nobody";
        else
            complaint = guarded();
        const ssize_t written = write(channel[1], complaint.data(), complaint.size());
        // Exit status 1 marks a complaint that did not fully reach the parent.
        _exit(written == static_cast<ssize_t>(complaint.size()) ? 0 : 1);
    }
    // The parent closes its write end so the read loop ends once the child exits.
    close(channel[1]);
    std::string complaint;
    char buffer[512];
    for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;)
        complaint.append(buffer, static_cast<std::size_t>(n));
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        complaint += " (the child process failed)";
    return complaint;
}

bool Writable(const fs::path& path) {
    // AT_EACCESS checks with the effective ids, which after setuid are nobody's.
    return faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

} // namespace

// Reading a hive whose file the user made read-only must not leave SQLite's helper files behind in a
// mode that keeps every later writer out once the file is writable again.
TEST_F(SqliteRegistry, AReadOnlyHiveBecomesWritableAgainWithItsMode) {
    constexpr THive HKCU = THive::CurrentUser;
    {
        // Closed again before the child process starts: SQLite's open files must not be shared with it.
        TSqliteRegistry setup;
        setup.CreateKey(HKCU, "Software\\A");
        setup.SetValue(HKCU, "Software\\A", "x", TRegValue::Dword(1));
    }
    const fs::path hive = Registry.HivePath(HKCU);
    // SQLite's shared-memory and write-ahead log files, which sit beside the hive file.
    const fs::path shm = hive.string() + "-shm", wal = hive.string() + "-wal";
    const std::string complaint = RunWithFileRights(Profile.Root(), [&]() -> std::string {
        // The hive is made read-only for everyone, as a user might do.
        fs::permissions(hive, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        {
            TSqliteRegistry reader;
            if (reader.GetValue(HKCU, "Software\\A", "x") != TRegValue::Dword(1))
                return "the read-only hive could not be read";
            try {
                reader.SetValue(HKCU, "Software\\A", "y", TRegValue::Dword(2));
                return "a read-only hive took a write";
            } catch (const ERegistryError& e) {
                // The error must name the hive file and say that it is read-only.
                if (std::string(e.what()).find(hive.string() + ": it is read-only") == std::string::npos)
                    return std::string("the error does not name the hive: ") + e.what();
            }
        }
        // Helper files left behind by the read may stay, but only if they are writable.
        for (const fs::path& helper : {shm, wal}) {
            if (fs::exists(helper) && !Writable(helper))
                return helper.string() + " was left read-only";
        }
        // Owner write is restored, and a fresh connection must then write normally.
        fs::permissions(hive, fs::perms::owner_write, fs::perm_options::add);
        TSqliteRegistry writer;
        writer.SetValue(HKCU, "Software\\A", "y", TRegValue::Dword(2));
        if (writer.GetValue(HKCU, "Software\\A", "y") != TRegValue::Dword(2))
            return "the write after the mode came back was lost";

        // A profile where an earlier run left the helper files read-only is mended by the next write.
        fs::permissions(shm, fs::perms::owner_read);
        fs::permissions(wal, fs::perms::owner_read);
        TSqliteRegistry mended;
        // This succeeds only if the write first makes the helper files writable again.
        mended.SetValue(HKCU, "Software\\A", "z", TRegValue::Dword(3));
        return {};
    });
    EXPECT_EQ(complaint, "");
    // Read back in the parent, this shows the child's writes reached the hive file.
    EXPECT_EQ(Registry.GetValue(HKCU, "Software\\A", "z"), TRegValue::Dword(3));
}

// A helper file that someone else owns cannot be mended: the error names it, not the hive.
TEST_F(SqliteRegistry, AWriteErrorNamesTheHelperFileThatIsReadOnly) {
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can give the helper file to another user";
    constexpr THive HKCU = THive::CurrentUser;
    const fs::path hive = Registry.HivePath(HKCU);
    // A temporary object writes a value at the root key, so the hive file exists before the helper
    // file is added.
    TSqliteRegistry().SetValue(HKCU, "", "x", TRegValue::Dword(1));
    const fs::path shm = hive.string() + "-shm";
    // Created as root. Passing it as kept below leaves it owned by root, so nobody can neither
    // write nor change it.
    cv::test::WriteFileText(shm, "");
    const std::string complaint = RunWithFileRights(
        Profile.Root(),
        [&]() -> std::string {
            try {
                TSqliteRegistry writer;
                writer.SetValue(HKCU, "", "y", TRegValue::Dword(2));
                return "the write went through";
            } catch (const ERegistryError& e) {
                // The message must name the -shm file rather than the hive.
                if (std::string(e.what()).find(shm.string() + " is read-only") == std::string::npos)
                    return std::string("the error does not name the helper file: ") + e.what();
            }
            return {};
        },
        shm);
    EXPECT_EQ(complaint, "");
}
