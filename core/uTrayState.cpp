/*
 * Works out what the tray should show from the window's visibility, its active page and the update
 * search, and builds the count and hint texts. The settings page leaves the tray unchanged. The
 * progress page sets only the status line, and a running check switches to the animation.
 * Otherwise the tray goes idle, showing the count and an icon chosen by the last check's outcome.
 */
#include "core/uTrayState.h"

#include "core/uTranslate.h"

namespace cv {
namespace {

// These must match the page numbers of TTrayInput::ActivePage: 1 is progress, 2 is settings.
constexpr int PageProgress = 1;
constexpr int PageSettings = 2;

} // namespace

TTrayState DecideTrayState(const TTrayInput& input, const std::function<std::size_t()>& updateCount) {
    TTrayState state;
    if (input.WindowVisible && input.ActivePage == PageSettings)
        return state;
    if (input.WindowVisible && input.ActivePage == PageProgress) {
        state.StatusText = gettext("Updating System...");
        return state;
    }
    if (input.Busy) {
        state.Activity = TTrayActivity::Checking;
        state.StatusText = gettext("Checking for Updates...");
        return state;
    }
    state.Activity = TTrayActivity::Idle;
    // The callback is asked only here, in the idle case; an empty std::function counts as zero
    // updates.
    const std::size_t count = updateCount ? updateCount() : 0;
    state.CountText = UpdateCountText(count);
    state.StatusText = state.CountText;
    if (!input.LastCheckSucceeded) {
        // The menu keeps the count; the hint says why the check failed.
        state.Icon = TTrayIconKind::CheckFailed;
        state.StatusText = input.LastError;
    } else {
        state.Icon = count > 0 ? TTrayIconKind::UpdatesAvailable : TTrayIconKind::Idle;
    }
    return state;
}

std::string UpdateCountText(std::size_t count) {
    if (count == 0)
        return gettext("No updates available");
    if (count == 1)
        return gettext("1 update available");
    // Two or more fills the plural key with the count, so 3 gives "3 updates available" when there
    // is no catalog.
    return FormatTranslated("%d updates available", count);
}

std::string TrayHint(const std::string& title, const std::string& statusText) {
    return statusText.empty() ? title : title + "\r\n" + statusText;
}

} // namespace cv
