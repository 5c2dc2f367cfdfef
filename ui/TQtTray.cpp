/*
 * Drives the notification-area icon from the tray state calls. ShowIdle stops any animation,
 * switches to the idle menu and picks one of the theme's static icons. ShowChecking switches to
 * the active menu and starts a timer whose NextFrame steps through the frames that the animation
 * source returns. FMenu remembers which menu belongs to the current state, so SetMouseEnabled can
 * detach the menu while the mouse is off and attach the right one again later. A double click on
 * the icon or a click on the balloon becomes OpenRequested only while the mouse is enabled.
 */
#include "ui/TQtTray.h"
#include "ui/uQtText.h"

namespace cv {
namespace {

constexpr int AnimationIntervalMs = 250;
constexpr int BalloonTimeoutMs = 10'000;

} // namespace

TQtTray::TQtTray(QObject* owner, QMenu& idleMenu, QMenu& activeMenu, TAnimationSource animation)
    : QObject(owner), TrayIcon(new QSystemTrayIcon(this)), FIdleMenu(idleMenu), FActiveMenu(activeMenu),
      FMenu(&idleMenu), FAnimationSource(std::move(animation)) {
    TrayIcon->setObjectName("TrayIcon");
    TrayIcon->setContextMenu(FMenu);
    FAnimation.setInterval(AnimationIntervalMs);
    connect(&FAnimation, &QTimer::timeout, this, &TQtTray::NextFrame);
    connect(TrayIcon, &QSystemTrayIcon::activated, this, &TQtTray::OnActivated);
    connect(TrayIcon, &QSystemTrayIcon::messageClicked, this, [this] {
        if (FMouseEnabled)
            emit OpenRequested();
    });
}

void TQtTray::ShowBalloon(const std::string& title, const std::string& text) {
    TrayIcon->showMessage(FromLocal(title), FromLocal(text), QSystemTrayIcon::Information, BalloonTimeoutMs);
}

void TQtTray::CloseMenu() {
    FIdleMenu.close();
    FActiveMenu.close();
}

QIcon TQtTray::StaticIcon(TStaticIcon position) const {
    // An index inside the loaded list returns that icon. Past its end, when the theme loaded fewer
    // icons, the first icon stands in, and an empty list gives a null icon.
    if (static_cast<std::size_t>(position) < FStaticIcons.size())
        return FStaticIcons[position];
    return FStaticIcons.empty() ? QIcon() : FStaticIcons.front();
}

void TQtTray::ShowIdle(TTrayIconKind icon, bool automatic) {
    FAnimation.stop();
    FMenu = &FIdleMenu;
    if (FMouseEnabled)
        TrayIcon->setContextMenu(FMenu);
    // With no other kind matching, the idle icon is the one chosen, in its automatic or manual
    // variant.
    TStaticIcon position = automatic ? IconIdleAutomatic : IconIdleManual;
    if (icon == TTrayIconKind::CheckFailed)
        position = automatic ? IconFailedAutomatic : IconFailedManual;
    else if (icon == TTrayIconKind::UpdatesAvailable)
        position = automatic ? IconAvailableAutomatic : IconAvailableManual;
    TrayIcon->setIcon(StaticIcon(position));
}

void TQtTray::ShowChecking(bool automatic) {
    FMenu = &FActiveMenu;
    if (FMouseEnabled)
        TrayIcon->setContextMenu(FMenu);
    // The pointer to the returned list is kept across timer ticks, so the source must hand out a
    // list that stays alive. An empty list leaves the current icon in place and starts no timer.
    FFrames = &FAnimationSource(automatic);
    FFrame = 0;
    if (FFrames->empty())
        return;
    TrayIcon->setIcon(FFrames->front());
    FAnimation.start();
}

void TQtTray::NextFrame() {
    if (FFrames == nullptr || FFrames->empty())
        return;
    // Wraps round: with three frames the index runs 0, 1, 2, 0, …
    FFrame = (FFrame + 1) % FFrames->size();
    TrayIcon->setIcon((*FFrames)[FFrame]);
}

void TQtTray::SetMouseEnabled(bool enabled) {
    FMouseEnabled = enabled;
    // Only the menu pointer is detached, so FMenu still holds the state's menu for the next
    // enable.
    TrayIcon->setContextMenu(enabled ? FMenu : nullptr);
}

void TQtTray::SetHint(const std::string& hint) {
    TrayIcon->setToolTip(FromLocal(hint));
}

void TQtTray::SetShowEntryCaption(const std::string& caption) {
    if (QAction* first = FIdleMenu.actions().value(0))
        first->setText(FromLocal(caption));
}

void TQtTray::OnActivated(QSystemTrayIcon::ActivationReason reason) {
    if (FMouseEnabled && reason == QSystemTrayIcon::DoubleClick)
        emit OpenRequested();
}

} // namespace cv
