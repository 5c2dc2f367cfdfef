// The main window: hidden at start, the owner of the tray icon and its menu. Its creation runs the
// start-up sequence; its destruction frees what it owns and closes the log last. UI thread.
#pragma once

#include "core/uStartupSequence.h"
#include "discovery/uProductInfo.h"

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

namespace cv {

class TUpdateSearch;

class TMainForm : public QWidget, public IStartupHost {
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
    void ShowCachedUpdates() override;
    void RefreshTray() override;
    void Show() override;
    void CheckNow() override;

protected:
    // Closing never ends the updater: the window only hides.
    void closeEvent(QCloseEvent* event) override;

private:
    void OnFormCreate();
    void OnFormDestroy();
    void DestroyUpdateSearch();

    void OnMenuAutoUpdateClick();
    void OnMenuQuitClick();

    // The update search's start and end events.
    void OnSearchStarted(TUpdateSearch& sender);
    void OnSearchFinished(TUpdateSearch& sender, const TProductInfoArray& updates, bool notify);

    // Owned by the window through Qt's parent links; tests and tools find them by object name.
    QSystemTrayIcon* TrayIcon = nullptr;
    QMenu* PopupMenuIdle = nullptr;
    QAction* MenuAutoUpdate = nullptr;
    QAction* MenuN1 = nullptr;
    QAction* MenuIdleAbout = nullptr;
    QAction* MenuIdleQuit = nullptr;

    std::vector<std::string> FArguments;
    std::unique_ptr<TUpdateSearch> FUpdateSearch;
    TProductInfoArray FUpdates;
};

} // namespace cv
