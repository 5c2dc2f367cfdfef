// cvupdater with a real notification area: an X server (Xvfb) and a tray host (trayer) started by the
// test, the xcb platform. The icon is embedded in the tray, and its menu's Quit ends the program; a
// check that finds updates shows the balloon, whose click opens the window.
#include "platform/linux/TSqliteRegistry.h"
#include "support/TChildProcess.h"
#include "support/TTempProfile.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

const std::string Updater = std::string(CV_BIN_DIR) + "/cvupdater";

// What a command prints, line by line.
std::vector<std::string> Output(const std::vector<std::string>& argv) {
    cv::test::TChildProcess child(argv);
    std::vector<std::string> lines;
    while (const std::optional<std::string> line = child.ReadLine())
        lines.push_back(*line);
    child.Wait();
    return lines;
}

// The indentation of the first line of xwininfo's window tree that contains text; -1 when none does.
int TreeDepth(const std::vector<std::string>& tree, const std::string& text) {
    for (const std::string& line : tree)
        if (line.find(text) != std::string::npos)
            return static_cast<int>(line.find_first_not_of(' '));
    return -1;
}

// The window id at the start of that line.
std::string WindowId(const std::vector<std::string>& tree, const std::string& text) {
    for (const std::string& line : tree)
        if (line.find(text) != std::string::npos) {
            const std::size_t start = line.find_first_not_of(' ');
            return line.substr(start, line.find(' ', start) - start);
        }
    return {};
}

class TrayE2E : public ::testing::Test {
protected:
    void SetUp() override {
        // The X server picks a free display and says which. Under load a server that said so may
        // still lose its display to another starting at the same moment: the display must answer.
        std::optional<std::string> display;
        for (int attempt = 0; attempt < 3 && !display; ++attempt) {
            FServer.emplace(std::vector<std::string>{"/usr/bin/Xvfb", "-displayfd", "1", "-screen", "0",
                                                     "800x600x24", "-nolisten", "tcp"});
            display = FServer->ReadLine();
            if (display && Output({"/usr/bin/xwininfo", "-display", ":" + *display, "-root"}).empty())
                display.reset();
        }
        ASSERT_TRUE(display) << "Xvfb did not start";
        FSaved = Saved("DISPLAY");
        FSavedPlatform = Saved("QT_QPA_PLATFORM");
        FSavedAsan = Saved("ASAN_OPTIONS");
        setenv("DISPLAY", (":" + *display).c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        // The X libraries keep allocations until the process ends; the offscreen runs check our leaks.
        setenv("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1", 1);
        FTray.emplace(std::vector<std::string>{"/usr/bin/trayer", "--edge", "top", "--align", "right",
                                               "--widthtype", "request", "--height", "24"});
    }
    void TearDown() override {
        FTray.reset();
        FServer.reset();
        Restore("DISPLAY", FSaved);
        Restore("QT_QPA_PLATFORM", FSavedPlatform);
        Restore("ASAN_OPTIONS", FSavedAsan);
    }
    static std::optional<std::string> Saved(const char* name) {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    }
    static void Restore(const char* name, const std::optional<std::string>& value) {
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    static std::vector<std::string> WindowTree() { return Output({"/usr/bin/xwininfo", "-root", "-tree"}); }

    cv::test::TTempProfile FProfile;
    std::optional<cv::test::TChildProcess> FServer;
    std::optional<cv::test::TChildProcess> FTray;
    std::optional<std::string> FSaved, FSavedPlatform, FSavedAsan;
};

TEST_F(TrayE2E, IconIsEmbeddedInTheTrayAndItsMenuQuits) {
    ASSERT_TRUE(cv::test::WaitFor([] { return TreeDepth(WindowTree(), "(\"panel\" \"trayer\")") >= 0; }))
        << "trayer did not start";
    cv::test::TChildProcess updater({Updater});

    // The icon's window becomes a child of the tray's panel.
    const std::string iconClass = "(\"cvupdater\" \"cvupdater\")";
    ASSERT_TRUE(cv::test::WaitFor([&] {
        const std::vector<std::string> tree = WindowTree();
        const int panel = TreeDepth(tree, "(\"panel\" \"trayer\")");
        return panel >= 0 && TreeDepth(tree, iconClass) > panel;
    })) << "the icon was not embedded";

    // Its menu opens on the right button; Quit is its last entry.
    const std::string icon = WindowId(WindowTree(), iconClass);
    ASSERT_FALSE(icon.empty());
    Output({"/usr/bin/xdotool", "mousemove", "--window", icon, "10", "10", "click", "3"});
    ASSERT_TRUE(cv::test::WaitFor([] {
        return !Output({"/usr/bin/xdotool", "search", "--onlyvisible", "--class", "cvupdater"}).empty();
    })) << "the menu did not open";
    Output({"/usr/bin/xdotool", "key", "Up", "Return"});
    EXPECT_EQ(updater.Wait(), 0);
}

TEST_F(TrayE2E, SavingFromTheMenuRemovesAnAutostartEntryThatIsOff) {
    ASSERT_TRUE(cv::test::WaitFor([] { return TreeDepth(WindowTree(), "(\"panel\" \"trayer\")") >= 0; }))
        << "trayer did not start";
    // No entry at start: autostart is off for this run.
    const std::filesystem::path entry = FProfile.ConfigHome() / "autostart" / "CVUpdater.desktop";
    cv::test::TChildProcess updater({Updater});
    const std::string iconClass = "(\"cvupdater\" \"cvupdater\")";
    ASSERT_TRUE(cv::test::WaitFor([&] { return !WindowId(WindowTree(), iconClass).empty(); }));
    ASSERT_FALSE(std::filesystem::exists(entry));

    // An entry appears meanwhile; the menu's Auto-Update saves the configuration, and with it the
    // autostart setting of the run.
    cv::test::WriteFileText(entry,
                            "[Desktop Entry]\nType=Application\nName=CVUpdater\nExec=/opt/old/cvupdater\n");
    const std::string icon = WindowId(WindowTree(), iconClass);
    Output({"/usr/bin/xdotool", "mousemove", "--window", icon, "10", "10", "click", "3"});
    ASSERT_TRUE(cv::test::WaitFor([] {
        return !Output({"/usr/bin/xdotool", "search", "--onlyvisible", "--class", "cvupdater"}).empty();
    })) << "the menu did not open";
    // From the bottom: Quit, About, Auto-Update.
    Output({"/usr/bin/xdotool", "key", "Up", "Up", "Up", "Return"});
    EXPECT_TRUE(cv::test::WaitFor([&] { return !std::filesystem::exists(entry); }));
    EXPECT_EQ(cv::TSqliteRegistry().GetValue(cv::THive::CurrentUser, "Software\\Calvarin\\UPDATER",
                                             "automaticupdate"),
              cv::TRegValue::Dword(0))
        << "the entry toggled was Auto-Update";
    updater.Signal(SIGTERM);
    EXPECT_EQ(updater.Wait(), 0);
}

// The demo server's updates are found by a check the command line starts; the balloon tells of them,
// and clicking it opens the window on the update list.
TEST_F(TrayE2E, ABalloonTellsOfFoundUpdatesAndItsClickOpensTheList) {
    ASSERT_TRUE(cv::test::WaitFor([] { return TreeDepth(WindowTree(), "(\"panel\" \"trayer\")") >= 0; }))
        << "trayer did not start";
    cv::test::TChildProcess demoServer({std::string(CV_BIN_DIR) + "/cvdemo-server", "--base-url-token",
                                        "{{base-url}}", "--time-limit", "120", CV_DEMO_DIR});
    const std::optional<std::string> listening = demoServer.ReadLine();
    ASSERT_TRUE(listening && listening->starts_with("listening on ")) << listening.value_or("(nothing)");
    {
        cv::TSqliteRegistry registry;
        registry.CreateKey(cv::THive::CurrentUser, "Software\\Calvarin\\UPDATER");
        registry.SetValue(
            cv::THive::CurrentUser, "Software\\Calvarin\\UPDATER", "updateserverurl",
            cv::TRegValue::String(listening->substr(std::string("listening on ").size()) + "update.xml"));
    }
    cv::test::TChildProcess updater({Updater, "--now"});

    // The balloon is a window of the program's own beside the icon, as wide as its text; the main
    // window is wider and taller still.
    const auto visibleWindow = [](int minWidth, int minHeight, int maxHeight) {
        for (const std::string& id :
             Output({"/usr/bin/xdotool", "search", "--onlyvisible", "--class", "cvupdater"})) {
            int width = 0;
            int height = 0;
            for (const std::string& line : Output({"/usr/bin/xwininfo", "-id", id})) {
                if (line.find("Width:") != std::string::npos)
                    width = std::stoi(line.substr(line.find(':') + 1));
                if (line.find("Height:") != std::string::npos)
                    height = std::stoi(line.substr(line.find(':') + 1));
            }
            if (width >= minWidth && height >= minHeight && height <= maxHeight)
                return id;
        }
        return std::string();
    };
    std::string balloon;
    ASSERT_TRUE(cv::test::WaitFor([&] { return !(balloon = visibleWindow(200, 40, 200)).empty(); }))
        << "no balloon appeared";

    Output({"/usr/bin/xdotool", "mousemove", "--window", balloon, "30", "30", "click", "1"});
    EXPECT_TRUE(cv::test::WaitFor([&] { return !visibleWindow(400, 300, 2000).empty(); }))
        << "the window did not open";
    updater.Signal(SIGTERM);
    const std::filesystem::path log = FProfile.DataHome() / "Calvarin" / "CVUpdater" / "CVUpdater.log";
    EXPECT_EQ(updater.Wait(), 0) << cv::test::ReadFileText(log);
}

} // namespace
