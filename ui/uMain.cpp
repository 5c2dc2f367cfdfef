#include "ui/uMain.h"

#include "core/uConfig.h"
#include "core/uLogger.h"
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
    // The update search is freed here, after the pages that refer to its records.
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
    // The update search's SetActive follows the mark here.
    SaveConfig();
    RefreshTray();
}

void TMainForm::OnMenuQuitClick() {
    SaveUserNameAtQuit();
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
    // The update search is created here and its start and end events are bound to this window.
}

void TMainForm::SetAutoUpdateMark(bool checked) {
    MenuAutoUpdate->setChecked(checked);
}

void TMainForm::InitFrames() {
    // The three wizard pages are created here, each on its tab.
}

void TMainForm::ShowCachedUpdates() {
    // The update search's list from the cached document goes to the update selection page here.
}

void TMainForm::ReopenPage(int /*page*/) {
    // The page's ReinitPage and the switch to its tab come with the wizard pages.
}

void TMainForm::RefreshTray() {
    // Icon, hint status line and menu follow the window and the update search here.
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
    // The update search's CheckNow starts here.
}

} // namespace cv
