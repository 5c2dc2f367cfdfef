// The tray as RefreshTray drives it after the decision, the balloon after a check, and the choice of
// the page the tray opens.
#include "core/ITrayView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace cv;

namespace {

// Records each call as one line.
class TRecordingTray : public ITrayView {
public:
    // Each override appends one readable line, so a whole sequence of view calls can be compared
    // as one vector.
    void CloseMenu() override { Calls.push_back("close menu"); }
    void ShowIdle(TTrayIconKind icon, bool automatic) override {
        // Indexed by the enum's integer value; the cases below show UpdatesAvailable reading as
        // "available" and CheckFailed as "failed", so this table must follow the enum's order.
        const char* kinds[] = {"idle", "available", "failed"};
        Calls.push_back(std::string("idle ") + kinds[static_cast<int>(icon)] +
                        (automatic ? " auto" : " manual"));
    }
    void ShowChecking(bool automatic) override {
        Calls.push_back(automatic ? "checking auto" : "checking manual");
    }
    void SetMouseEnabled(bool enabled) override { Calls.push_back(enabled ? "mouse on" : "mouse off"); }
    void SetHint(const std::string& hint) override { Calls.push_back("hint " + hint); }
    void SetShowEntryCaption(const std::string& caption) override { Calls.push_back("entry " + caption); }
    std::vector<std::string> Calls;
};

// The window triple is visible, automatic and title. The mouse is turned on only when the window
// is hidden. The hint is the title alone when the state's text is empty; otherwise it is the
// title, CRLF, and the text. The entry caption is the state's third field.
TEST(TrayViewTest, ViewFollowsTheDecidedState) {
    struct TCase {
        const char* What;
        TTrayState State;
        TTrayWindow Window;
        std::vector<std::string> Calls;
    };
    // In the first case the title "Calvarin Updater" and the text "2 updates available" give the
    // hint "Calvarin Updater\r\n2 updates available". The last case, with activity Unchanged,
    // expects neither ShowIdle nor ShowChecking.
    const TCase cases[] = {
        {"hidden, idle with updates, manual",
         {TTrayActivity::Idle, "2 updates available", "2 updates available", TTrayIconKind::UpdatesAvailable},
         {false, false, "Calvarin Updater"},
         {"close menu", "idle available manual", "mouse on", "hint Calvarin Updater\r\n2 updates available",
          "entry 2 updates available"}},
        {"hidden, failed check, automatic",
         {TTrayActivity::Idle, "Server not found", "No updates available", TTrayIconKind::CheckFailed},
         {false, true, "CV"},
         {"close menu", "idle failed auto", "mouse on", "hint CV\r\nServer not found",
          "entry No updates available"}},
        {"visible on page 0 while checking",
         {TTrayActivity::Checking, "Checking for Updates...", "", TTrayIconKind::Idle},
         {true, true, "CV"},
         {"close menu", "checking auto", "mouse off", "hint CV\r\nChecking for Updates...", "entry "}},
        {"visible on the settings page: icon and menu stay, the hint is the title",
         {TTrayActivity::Unchanged, "", "", TTrayIconKind::Idle},
         {true, true, "CV"},
         {"close menu", "mouse off", "hint CV", "entry "}},
    };
    for (const TCase& c : cases) {
        // A fresh recorder for each case, so calls from earlier cases never leak into the
        // comparison.
        TRecordingTray tray;
        ApplyTrayState(tray, c.State, c.Window);
        EXPECT_EQ(tray.Calls, c.Calls) << c.What;
    }
}

// A balloon appears only when the first flag is set, the count is above zero and the last flag is
// clear. A count of 1 gets the singular wording; any other count is written out as a number with
// plural nouns.
TEST(TrayViewTest, BalloonOnlyForUpdatesFoundWhileHidden) {
    EXPECT_FALSE(BalloonAfterCheck(true, 0, false));
    EXPECT_FALSE(BalloonAfterCheck(false, 3, false));
    EXPECT_FALSE(BalloonAfterCheck(true, 3, true));
    const auto one = BalloonAfterCheck(true, 1, false);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->Title, "Updates Available");
    EXPECT_EQ(
        one->Text,
        "There is one update available for your computer. Click here to review and install the update.");
    const auto five = BalloonAfterCheck(true, 5, false);
    ASSERT_TRUE(five);
    EXPECT_EQ(
        five->Text,
        "There are 5 updates available for your computer. Click here to review and install the updates.");
}

TEST(TrayViewTest, ServerAddressMissingWhenEmptyOrTheBareScheme) {
    for (const char* missing : {"", "http://", "HTTP://", "hTtP://"})
        EXPECT_TRUE(ServerAddressMissing(missing)) << missing;
    for (const char* set : {"https://", "http:// ", "http://updates.example/u.xml", "ftp://files"})
        EXPECT_FALSE(ServerAddressMissing(set)) << set;
}

} // namespace
