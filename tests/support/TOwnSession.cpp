#include "support/TOwnSession.h"

#include "support/TChildProcess.h"
#include "support/TTempProfile.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace cv::test {

namespace {

constexpr const char* ChildMark = "CV_OWN_SESSION_CHILD";

// Restores one environment variable when it goes.
class TEnvironmentChange {
public:
    TEnvironmentChange(const char* name, const char* value) : FName(name) {
        if (const char* old = std::getenv(name))
            FOld = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~TEnvironmentChange() {
        if (FOld)
            setenv(FName.c_str(), FOld->c_str(), 1);
        else
            unsetenv(FName.c_str());
    }
    TEnvironmentChange(const TEnvironmentChange&) = delete;
    TEnvironmentChange& operator=(const TEnvironmentChange&) = delete;

private:
    std::string FName;
    std::optional<std::string> FOld;
};

// Mount points below folder, from /proc/self/mountinfo (octal escapes left as they are: our folders
// hold no spaces).
std::vector<std::string> MountsBelow(const std::filesystem::path& folder) {
    std::vector<std::string> mounts;
    std::ifstream info("/proc/self/mountinfo");
    std::string line;
    const std::string prefix = folder.string() + "/";
    while (std::getline(info, line)) {
        std::istringstream fields(line);
        std::string id, parent, device, root, point;
        fields >> id >> parent >> device >> root >> point;
        if (point.rfind(prefix, 0) == 0)
            mounts.push_back(point);
    }
    return mounts;
}

void SkipAsTheChildDid() {
    GTEST_SKIP() << "skipped in its own session (reason above)";
}

} // namespace

bool InOwnSession(TSessionBus bus) {
    if (std::getenv(ChildMark))
        return true;

    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    // timeout leads a process group of its own and ends all of it, the bus and the GVfs daemons
    // too, when the child hangs.
    std::vector<std::string> argv{"/usr/bin/timeout", "--kill-after=10", "200"};
    if (bus == TSessionBus::Private)
        argv.insert(argv.end(), {"/usr/bin/dbus-run-session", "--"});
    argv.insert(argv.end(), {self, filter, "--gtest_color=no"});

    bool skipped = false;
    std::optional<int> exit;
    {
        TTempProfile profile;
        TEnvironmentChange mark(ChildMark, "1");
        // dbus-run-session sets its own; without one the child must not find the test's.
        TEnvironmentChange address("DBUS_SESSION_BUS_ADDRESS", nullptr);
        TEnvironmentChange display("DISPLAY", nullptr);
        {
            TChildProcess child(argv);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(4);
            while (std::chrono::steady_clock::now() < deadline) {
                const auto line = child.ReadLine(std::chrono::seconds(5));
                if (!line) {
                    if (child.Wait(std::chrono::milliseconds(100)))
                        break;
                    continue;
                }
                std::cout << "  | " << *line << "\n";
                if (line->rfind("[  SKIPPED ]", 0) == 0)
                    skipped = true;
            }
            std::cout.flush();
            child.Signal(SIGTERM); // passed on to the whole group; nothing when it has ended
            exit = child.Wait(std::chrono::seconds(20));
        }
        // GVfs's file system in user space ends with the session; until it has, the profile's
        // folder leads into the servers' files and must not be removed.
        if (!WaitFor([&] { return MountsBelow(profile.Root()).empty(); }, std::chrono::seconds(15))) {
            ADD_FAILURE() << "a mount of the session outlived it";
            for (const std::string& mount : MountsBelow(profile.Root())) {
                TChildProcess unmount({"/usr/bin/fusermount3", "-u", "-z", mount});
                unmount.Wait();
            }
        }
    }
    EXPECT_EQ(exit, 0) << "the test failed in its own session (output above)";
    if (exit == 0 && skipped)
        SkipAsTheChildDid();
    return false;
}

} // namespace cv::test
