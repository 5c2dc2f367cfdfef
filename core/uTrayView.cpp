/*
 * Turns a decided tray state into calls on the tray view, decides whether a finished check earns a
 * balloon, and tells whether the stored server address is unset. ApplyTrayState closes an open
 * menu first and changes the icon and menu only for Checking or Idle. It then sets the mouse, the
 * hint and the first entry's caption in every case.
 */
#include "core/ITrayView.h"

#include "core/uTranslate.h"

#include <algorithm>
#include <cctype>

namespace cv {

void ApplyTrayState(ITrayView& view, const TTrayState& state, const TTrayWindow& window) {
    view.CloseMenu();
    switch (state.Activity) {
    case TTrayActivity::Checking:
        view.ShowChecking(window.Automatic);
        break;
    case TTrayActivity::Idle:
        view.ShowIdle(state.Icon, window.Automatic);
        break;
    case TTrayActivity::Unchanged:
        break;
    }
    // The tray ignores the mouse while the window is visible.
    view.SetMouseEnabled(!window.Visible);
    view.SetHint(TrayHint(window.ProductTitle, state.StatusText));
    view.SetShowEntryCaption(state.CountText);
}

// No balloon when notification is off, nothing was found or the window is visible; exactly one
// update gets its own singular text.
std::optional<TBalloon> BalloonAfterCheck(bool notify, std::size_t updateCount, bool windowVisible) {
    if (!notify || updateCount == 0 || windowVisible)
        return std::nullopt;
    TBalloon balloon;
    balloon.Title = gettext("Updates Available");
    balloon.Text = updateCount == 1
                       ? gettext("There is one update available for your computer. Click here to "
                                 "review and install the update.")
                       : FormatTranslated("There are %d updates available for your computer. "
                                          "Click here to review and install the updates.",
                                          updateCount);
    return balloon;
}

bool ServerAddressMissing(const std::string& storedServerUrl) {
    std::string lower = storedServerUrl;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.empty() || lower == "http://";
}

} // namespace cv
