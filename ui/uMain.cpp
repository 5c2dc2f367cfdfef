#include "ui/uMain.h"

#include "core/uConfig.h"
#include "core/uLogger.h"
#include "core/uTrayState.h"
#include "discovery/uUpdateSearch.h"
#include "ui/uTranslateComponent.h"

#include <QApplication>
#include <QCloseEvent>
#include <QStyle>

namespace cv {
namespace {

QString FromLocal(const std::string& text) {
    return QString::fromLocal8Bit(text.c_str());
}

} // namespace

TMainForm::TMainForm(std::vector<std::string> arguments) : FArguments(std::move(arguments)) {
    setObjectName("MainForm");
    setFixedSize(494, 368);

    PopupMenuIdle = new QMenu(this);
    PopupMenuIdle->setObjectName("PopupMenuIdle");
    MenuAutoUpdate = PopupMenuIdle->addAction("&Auto-Update");
    MenuAutoUpdate->setObjectName("MenuAutoUpdate");
    MenuAutoUpdate->setCheckable(true);
    MenuN1 = PopupMenuIdle->addSeparator();
    MenuN1->setObjectName("MenuN1");
    MenuIdleAbout = PopupMenuIdle->addAction("&About");
    MenuIdleAbout->setObjectName("MenuIdleAbout");
    // There is no about box yet: the entry shows the product and stays disabled.
    MenuIdleAbout->setEnabled(false);
    MenuIdleQuit = PopupMenuIdle->addAction("&Quit");
    MenuIdleQuit->setObjectName("MenuIdleQuit");
    // Qt has inverted the check mark when the handler runs.
    connect(MenuAutoUpdate, &QAction::triggered, this, &TMainForm::OnMenuAutoUpdateClick);
    connect(MenuIdleQuit, &QAction::triggered, this, &TMainForm::OnMenuQuitClick);

    TrayIcon = new QSystemTrayIcon(this);
    TrayIcon->setObjectName("TrayIcon");
    TrayIcon->setContextMenu(PopupMenuIdle);

    OnFormCreate();
}

TMainForm::~TMainForm() {
    OnFormDestroy();
}

void TMainForm::OnFormCreate() {
    TStartupSequence(*this, FArguments).Run();
    // Without a notification area (a bare X server, the offscreen platform) the icon stays an
    // object and the updater runs on all the same.
    TrayIcon->show();
}

void TMainForm::OnFormDestroy() {
    DestroyUpdateSearch();
    CloseLogger();
}

void TMainForm::DestroyUpdateSearch() {
    // The list refers to the search's records: it goes first. The log outlives both.
    FUpdates.clear();
    FUpdateSearch.reset();
}

void TMainForm::closeEvent(QCloseEvent* event) {
    event->ignore();
    hide();
}

void TMainForm::OnMenuAutoUpdateClick() {
    Config().automaticupdate = MenuAutoUpdate->isChecked();
    if (FUpdateSearch)
        FUpdateSearch->SetActive(Config().automaticupdate);
    SaveConfig();
    RefreshTray();
}

void TMainForm::OnMenuQuitClick() {
    SaveUserNameAtQuit();
    // A wait for another program (an elevated one, say) runs its own message loop: it ends too.
    TerminateRequested = true;
    QCoreApplication::quit();
}

void TMainForm::TranslateWindow() {
    TranslateComponent(this);
}

void TMainForm::SetProductTitle(const std::string& title) {
    setWindowTitle(FromLocal(title));
    TrayIcon->setToolTip(FromLocal(title));
}

void TMainForm::SetAboutCaption(const std::string& caption) {
    MenuIdleAbout->setText(FromLocal(caption));
}

void TMainForm::ApplyTheme() {
    // No theme images are loaded yet: the style's own icon keeps the tray icon visible.
    const QIcon icon = style()->standardIcon(QStyle::SP_ComputerIcon);
    QApplication::setWindowIcon(icon);
    TrayIcon->setIcon(icon);
}

void TMainForm::CreateUpdateSearch() {
    FUpdateSearch = std::make_unique<TUpdateSearch>();
    FUpdateSearch->OnFinished = [this](TUpdateSearch& sender, const TProductInfoArray& updates, bool notify) {
        OnSearchFinished(sender, updates, notify);
    };
    FUpdateSearch->OnStarted = [this](TUpdateSearch& sender) { OnSearchStarted(sender); };
    FUpdateSearch->SetActive(true);
}

void TMainForm::SetAutoUpdateMark(bool checked) {
    MenuAutoUpdate->setChecked(checked);
}

void TMainForm::ShowCachedUpdates() {
    FUpdates = FUpdateSearch->GetUpdates();
}

void TMainForm::RefreshTray() {
    if (!FUpdateSearch)
        return;
    // The hint and the schedule follow the search; the icon and the menu stay as they are.
    TTrayInput input;
    input.WindowVisible = isVisible();
    input.Busy = FUpdateSearch->Busy();
    input.LastCheckSucceeded = FUpdateSearch->LastCheckSucceeded();
    input.LastError = FUpdateSearch->LastError();
    TTrayState state;
    try {
        state = DecideTrayState(input, [this] { return FUpdateSearch->GetUpdates().size(); });
    } catch (const std::exception& error) {
        // An error must not leave the event loop: the tray keeps its last state.
        LogError("uMain", "RefreshTray", error.what());
        return;
    }
    // Scheduled checks run only while the window is hidden.
    FUpdateSearch->SetActive(!isVisible());
    TrayIcon->setToolTip(FromLocal(TrayHint(Config().productname, state.StatusText)));
}

void TMainForm::OnSearchStarted(TUpdateSearch& /*sender*/) {
    RefreshTray();
}

void TMainForm::OnSearchFinished(TUpdateSearch& /*sender*/, const TProductInfoArray& updates,
                                 bool /*notify*/) {
    FUpdates = updates;
    RefreshTray();
}

void TMainForm::Show() {
    show();
    raise();
    activateWindow();
}

void TMainForm::CheckNow() {
    FUpdateSearch->CheckNow();
}

} // namespace cv
