// What the tray shows of the window and the update search: the hint's status line, the count text of
// the first menu entry and the kind of icon. The main window's RefreshTray applies it to the widgets;
// the decision lives here so that it runs without them. UI thread.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace cv {

enum class TTrayActivity {
    Unchanged, // the window shows the progress or the settings page: icon, menu and animation stay
    Checking,  // a check runs: animation and the active menu
    Idle,      // the idle menu and a static icon
};

enum class TTrayIconKind { Idle, UpdatesAvailable, CheckFailed };

struct TTrayInput {
    bool WindowVisible = false;
    int ActivePage = 0; // 0 update selection, 1 progress, 2 settings
    bool Busy = false;  // the update search's Busy
    bool LastCheckSucceeded = true;
    std::string LastError;
};

struct TTrayState {
    TTrayActivity Activity = TTrayActivity::Unchanged;
    // The hint's second line; empty: the hint is the product title alone.
    std::string StatusText;
    // The caption of the first idle menu entry; empty unless idle.
    std::string CountText;
    // The static icon (idle only).
    TTrayIconKind Icon = TTrayIconKind::Idle;
};

// updateCount is asked only when the tray is idle (it refreshes the search's list).
TTrayState DecideTrayState(const TTrayInput& input, const std::function<std::size_t()>& updateCount);

// "No updates available", "1 update available" or "%d updates available", translated.
std::string UpdateCountText(std::size_t count);

// The product title alone without a status text, otherwise the title, "\r\n" and the status text.
std::string TrayHint(const std::string& title, const std::string& statusText);

} // namespace cv
