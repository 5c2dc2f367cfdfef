// The icon in the notification area through QSystemTrayIcon: the static icons of the theme, the two
// popup menus, the animation of a running check (250 ms a frame) and the balloon. Where the desktop
// has no notification area the icon stays an object and the updater runs on. UI thread.
#pragma once

#include "core/ITrayView.h"

#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>
#include <QTimer>

#include <array>
#include <functional>
#include <vector>

namespace cv {

class TQtTray : public QObject, public ITrayView {
    Q_OBJECT
public:
    // The icons of the idle states, by their position in the theme's list.
    enum TStaticIcon {
        IconApp,
        IconFailedAutomatic,
        IconFailedManual,
        IconAvailableAutomatic,
        IconAvailableManual,
        IconIdleAutomatic,
        IconIdleManual,
        StaticIconCount
    };
    using TAnimationSource = std::function<const std::vector<QIcon>&(bool automatic)>;

    TQtTray(QObject* owner, QMenu& idleMenu, QMenu& activeMenu, TAnimationSource animation);

    QSystemTrayIcon& Icon() { return *TrayIcon; }
    // The static icons as the theme loaded them; one that failed shows the first.
    void SetStaticIcons(std::vector<QIcon> icons) { FStaticIcons = std::move(icons); }
    void ShowBalloon(const std::string& title, const std::string& text);
    bool MouseEnabled() const { return FMouseEnabled; }
    bool Animating() const { return FAnimation.isActive(); }

    // ITrayView
    void CloseMenu() override;
    void ShowIdle(TTrayIconKind icon, bool automatic) override;
    void ShowChecking(bool automatic) override;
    void SetMouseEnabled(bool enabled) override;
    void SetHint(const std::string& hint) override;
    void SetShowEntryCaption(const std::string& caption) override;

signals:
    // A double click on the icon or a click on the balloon, while the mouse is enabled.
    void OpenRequested();

private:
    void OnActivated(QSystemTrayIcon::ActivationReason reason);
    void NextFrame();
    QIcon StaticIcon(TStaticIcon position) const;

    QSystemTrayIcon* TrayIcon;
    QMenu& FIdleMenu;
    QMenu& FActiveMenu;
    QMenu* FMenu;
    TAnimationSource FAnimationSource;
    std::vector<QIcon> FStaticIcons;
    const std::vector<QIcon>* FFrames = nullptr;
    std::size_t FFrame = 0;
    QTimer FAnimation;
    bool FMouseEnabled = true;
};

} // namespace cv
