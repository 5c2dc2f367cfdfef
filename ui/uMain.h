// The main window: hidden at start, the owner of the tray icon and its menus, the wizard's frame
// (header band and the page stack) and the update search. Its creation runs the start-up sequence;
// its destruction frees what it owns and closes the log last. UI thread.
#pragma once

#include "core/uStartupSequence.h"
#include "discovery/IFrameHost.h"
#include "discovery/uProductInfo.h"
#include "ui/uWizardBase.h"

#include <QAction>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QWidget>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace cv {

class TQtTray;
class TUpdateSearch;

class TMainForm : public QWidget, public IStartupHost, public IFrameHost {
    Q_OBJECT
public:
    // Creates the window hidden and runs the start-up sequence (OnFormCreate). arguments: the command
    // line without the program name.
    explicit TMainForm(std::vector<std::string> arguments);
    // OnFormDestroy.
    ~TMainForm() override;

    // The update search, owned for the whole run (nothing before B7 and after destruction).
    TUpdateSearch* UpdateSearch() const { return FUpdateSearch.get(); }
    // The installable updates the search last reported.
    const TProductInfoArray& Updates() const { return FUpdates; }

    // IStartupHost
    void TranslateWindow() override;
    void SetProductTitle(const std::string& title) override;
    void SetAboutCaption(const std::string& caption) override;
    void ApplyTheme() override;
    void CreateUpdateSearch() override;
    void SetAutoUpdateMark(bool checked) override;
    void InitFrames() override;
    void ShowCachedUpdates() override;
    void ReopenPage(int page) override;
    void RefreshTray() override;
    void Show() override;
    void CheckNow() override;
    void FocusUpdateServerURL() override;
    void RestoreDocstore() override;

    // IFrameHost
    void SetActivePage(int page) override;
    int GetActivePage() const override;
    void SetHeader(const std::string& text) override;
    std::string GetHeader() const override;
    void SetSubHeader(const std::string& text) override;
    std::string GetSubHeader() const override;
    void Hide() override;
    void OpenPage(int page, const TPageData& data) override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    // Closing never ends the updater: the window only hides, or during an installation run asks
    // whether to abort it.
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildHeader();
    void BuildMenus();
    void OnFormCreate();
    void OnFormDestroy();
    void DestroyPages();
    void DestroyUpdateSearch();
    // The animation frames of the mode, loaded from the theme on first use.
    const std::vector<QIcon>& GetTrayAnimationList(bool automatic);

    void OnTrayIconBalloonHintClick();
    void OnMenuCheckNowClick();
    void OnMenuSettingsClick();
    void OnMenuAutoUpdateClick();
    void OnMenuAboutClick();
    void OnMenuQuitClick();
    void OnMenuActiveCancelClick();

    // The update search's start and end events.
    void OnSearchStarted(TUpdateSearch& sender);
    void OnSearchFinished(TUpdateSearch& sender, const TProductInfoArray& updates, bool notify);

    std::vector<std::string> FArguments;
    std::unique_ptr<TUpdateSearch> FUpdateSearch;
    TProductInfoArray FUpdates;
    // Children of their sheets, freed by the window in the order its destruction needs.
    std::array<std::unique_ptr<TWizardBase>, 3> FPages;
    std::vector<QIcon> FAnimationAutomatic;
    std::vector<QIcon> FAnimationManual;

    // Owned by the window through Qt's parent links; tests and tools find them by object name.
    QWidget* PanelHeader = nullptr;
    QLabel* ImageLogo = nullptr;
    QLabel* LabelHeader = nullptr;
    QLabel* LabelSubHeader = nullptr;
    QStackedWidget* PageControl = nullptr;
    QMenu* PopupMenuIdle = nullptr;
    QMenu* PopupMenuActive = nullptr;
    QAction* MenuIdleShow = nullptr;
    QAction* MenuIdleCheckNow = nullptr;
    QAction* MenuIdleSettings = nullptr;
    QAction* MenuAutoUpdate = nullptr;
    QAction* MenuIdleAbout = nullptr;
    QAction* MenuIdleQuit = nullptr;
    QAction* MenuActiveCancel = nullptr;
    TQtTray* FTray = nullptr;
};

} // namespace cv
