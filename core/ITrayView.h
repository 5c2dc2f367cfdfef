// What the main window's RefreshTray needs of the icon in the notification area. The Qt tray
// implements it; tests record what the rules asked for. UI thread.
#pragma once

#include "core/uTrayState.h"

#include <cstddef>
#include <optional>
#include <string>

namespace cv {

class ITrayView {
public:
    virtual ~ITrayView() = default;
    // Dismisses the icon's popup menu if it is open.
    virtual void CloseMenu() = 0;
    // The idle menu, the animation off, and the static icon of that kind for the mode (automatic
    // or manual checks).
    virtual void ShowIdle(TTrayIconKind icon, bool automatic) = 0;
    // The menu of a running check and the mode's animation, from its first frame.
    virtual void ShowChecking(bool automatic) = 0;
    // While the window is visible the icon ignores clicks, double clicks and its menu.
    virtual void SetMouseEnabled(bool enabled) = 0;
    virtual void SetHint(const std::string& hint) = 0;
    // The caption of the idle menu's first (default) entry.
    virtual void SetShowEntryCaption(const std::string& caption) = 0;
};

struct TTrayWindow {
    bool Visible = false;
    bool Automatic = true; // the setting automaticupdate
    std::string ProductTitle;
};

// Brings the view in line with a decided state: the open menu closes, the icon, menu and animation
// follow the activity (and stay as they are while the window shows the progress or settings page),
// the mouse works only while the window is hidden, the hint is the title and the status line, and
// the first menu entry carries the count text.
void ApplyTrayState(ITrayView& view, const TTrayState& state, const TTrayWindow& window);

// The balloon after a check: title and text; nothing when the search asked for no notice, nothing
// was found, or the window is visible.
struct TBalloon {
    std::string Title;
    std::string Text;
};
std::optional<TBalloon> BalloonAfterCheck(bool notify, std::size_t updateCount, bool windowVisible);

// Whether opening the wizard from the tray has to send the user to the server address first: the
// address as stored is empty or "http://" in any letter case.
bool ServerAddressMissing(const std::string& storedServerUrl);

} // namespace cv
