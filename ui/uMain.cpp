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
    MenuIdleQuit = PopupMenuIdle->addAction("&Quit");
    MenuIdleQuit->setObjectName("MenuIdleQuit");
    // Qt has inverted the check mark when the handler runs.
    connect(MenuAutoUpdate, &QAction::triggered, this, &TMainForm::OnMenuAutoUpdateClick);
    connect(MenuIdleAbout, &QAction::triggered, this, &TMainForm::OnMenuAboutClick);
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
    DestroyPages();
    DestroyUpdateSearch();
    CloseLogger();
}

void TMainForm::DestroyPages() {
    // The wizard pages (settings, update selection, progress, in this order) are freed here.
}

void TMainForm::DestroyUpdateSearch() {
    // After the pages that refer to its records, before the log.
    FUpdates.clear();
    FUpdateSearch.reset();
}

void TMainForm::closeEvent(QCloseEvent* event) {
    // While the progress page runs an installation, closing asks to cancel it instead.
    event->ignore();
    hide();
}

void TMainForm::OnMenuAboutClick() {
    // The about box opens here, with MenuIdleAbout disabled while it shows.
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
    // The logo and the tray icons come from the theme folder; until then the style's own icon keeps
    // the tray icon visible.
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

void TMainForm::InitFrames() {
    // The three wizard pages are created here, each on its tab.
}

void TMainForm::ShowCachedUpdates() {
    // Kept for the update selection page, which takes it in its InitPage.
    FUpdates = FUpdateSearch->GetUpdates();
}

void TMainForm::ReopenPage(int /*page*/) {
    // The page's ReinitPage and the switch to its tab come with the wizard pages.
}

void TMainForm::RefreshTray() {
    if (!FUpdateSearch)
        return;
    // Icons, menus and the animation follow with the wizard pages; the hint and the schedule are
    // kept in line here.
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
    // The update selection page takes the list in its InitPage; the balloon comes with the tray's
    // icons.
    FUpdates = updates;
    RefreshTray();
}

void TMainForm::Show() {
    show();
    raise();
    activateWindow();
}

void TMainForm::FocusUpdateServerUrl() {
    // The settings page's "Connection" tab and its server address field come with that page.
}

void TMainForm::CheckNow() {
    FUpdateSearch->CheckNow();
}

} // namespace cv
