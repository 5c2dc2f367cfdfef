// The tray's hint and first menu entry as the window and the update search decide them.
#include "core/uTrayState.h"

#include <gtest/gtest.h>

using namespace cv;

namespace {

// Each case gives the window and search input and the update count the callback returns. An idle
// tray counts updates and chooses its icon from the count or a failure text. A search in progress
// shows the checking text with no count. The progress and settings pages leave the activity
// unchanged.
TEST(TrayStateTest, StatusFollowsWindowAndSearch) {
    struct TCase {
        const char* What;
        TTrayInput Input;
        std::size_t Updates;
        TTrayActivity Activity;
        const char* Status;
        const char* Count;
        TTrayIconKind Icon;
    };
    const TCase cases[] = {
        {"idle, none",
         {},
         0,
         TTrayActivity::Idle,
         "No updates available",
         "No updates available",
         TTrayIconKind::Idle},
        {"idle, one",
         {},
         1,
         TTrayActivity::Idle,
         "1 update available",
         "1 update available",
         TTrayIconKind::UpdatesAvailable},
        {"idle, five",
         {},
         5,
         TTrayActivity::Idle,
         "5 updates available",
         "5 updates available",
         TTrayIconKind::UpdatesAvailable},
        {"checking",
         {false, 0, true, true, ""},
         3,
         TTrayActivity::Checking,
         "Checking for Updates...",
         "",
         TTrayIconKind::Idle},
        {"failed check with updates from before",
         {false, 0, false, false, "Download cancelled."},
         2,
         TTrayActivity::Idle,
         "Download cancelled.",
         "2 updates available",
         TTrayIconKind::CheckFailed},
        {"window on the selection page",
         {true, 0, false, true, ""},
         1,
         TTrayActivity::Idle,
         "1 update available",
         "1 update available",
         TTrayIconKind::UpdatesAvailable},
        {"window on the progress page",
         {true, 1, true, true, ""},
         1,
         TTrayActivity::Unchanged,
         "Updating System...",
         "",
         TTrayIconKind::Idle},
        {"window on the settings page",
         {true, 2, true, false, "Unknown error."},
         1,
         TTrayActivity::Unchanged,
         "",
         "",
         TTrayIconKind::Idle},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        int asked = 0;
        // The counter records how often the callback runs, so the test can check when the list is
        // refreshed.
        const TTrayState state = DecideTrayState(c.Input, [&] {
            ++asked;
            return c.Updates;
        });
        EXPECT_EQ(state.Activity, c.Activity);
        EXPECT_EQ(state.StatusText, c.Status);
        EXPECT_EQ(state.CountText, c.Count);
        EXPECT_EQ(state.Icon, c.Icon);
        // Only the idle tray refreshes the list.
        EXPECT_EQ(asked, c.Activity == TTrayActivity::Idle ? 1 : 0);
    }
}

// The title and the status are joined by CR LF, and an empty status leaves just the title.
TEST(TrayStateTest, HintIsTheTitleAndTheStatusLine) {
    EXPECT_EQ(TrayHint("Calvarin Updater", "1 update available"), "Calvarin Updater\r\n1 update available");
    EXPECT_EQ(TrayHint("Calvarin Updater", ""), "Calvarin Updater");
}

} // namespace
