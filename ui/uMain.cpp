/*
 * The hidden main window of the tray program: a header band over a stack of three pages, the two
 * tray menus and the TQtTray. All of these are built in the constructor before OnFormCreate runs
 * the start-up sequence against this form. RefreshTray gathers the window's visibility, the active
 * page and the search's status into a TTrayInput. It lets DecideTrayState choose the tray state
 * and applies that state to the icon. It runs whenever the window is shown, on every page switch,
 * when the auto-update mark is toggled and at each search start and finish. Teardown releases the
 * pages, then the search, then closes the logger.
 */
#include "ui/uMain.h"
#include "ui/uQtText.h"

#include "core/ITrayView.h"
#include "core/uConfig.h"
#include "core/uLogger.h"
#include "core/uPaths.h"
#include "core/uTrayState.h"
#include "core/uUReg.h"
#include "discovery/uUpdateSearch.h"
#include "docstore/uDocstore.h"
#include "platform/IRegistry.h"
#include "ui/TQtTray.h"
#include "ui/uAbout.h"
#include "ui/uProgress.h"
#include "ui/uSettings.h"
#include "ui/uTheme.h"
#include "ui/uTranslateComponent.h"
#include "ui/uUpdates.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QPixmap>
#include <QVBoxLayout>

#include <stdexcept>

namespace cv {
namespace {

// Fixed client size. The header band is 62 pixels tall, and its last 2 pixels hold the bevel line.
constexpr int ClientWidth = 494;
constexpr int ClientHeight = 368;
constexpr int HeaderHeight = 62;

// The order must match TQtTray::TStaticIcon, so position k of the loaded list is the icon for enum
// value k. The first file also becomes the window icon.
const char* const StaticIconFiles[] = {
    "app.ico",
    "updatecheck_failed_automatic.ico",
    "updatecheck_failed_manual.ico",
    "updates_available_automatic.ico",
    "updates_available_manual.ico",
    "idle_automatic.ico",
    "idle_manual.ico",
};

} // namespace

TMainForm::TMainForm(std::vector<std::string> arguments) : FArguments(std::move(arguments)) {
    setObjectName("MainForm");
    setFixedSize(ClientWidth, ClientHeight);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint |
                   Qt::WindowTitleHint);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    BuildHeader();
    // BuildHeader has to run first, since it creates PanelHeader.
    layout->addWidget(PanelHeader);

    PageControl = new QStackedWidget(this);
    PageControl->setObjectName("PageControl");
    // The sheet order must match the page numbers PageUpdates, PageProgress and PageSettings,
    // because InitFrames and SetActivePage index the stack by them.
    for (const char* name : {"TabSheetUpdates", "TabSheetProgress", "TabSheetSettings"}) {
        auto* sheet = new QWidget(PageControl);
        sheet->setObjectName(name);
        PageControl->addWidget(sheet);
    }
    layout->addWidget(PageControl, 1);

    // The menus must exist before the tray, which keeps them by reference.
    BuildMenus();
    // The animation source returns the form's cached member lists, so the frames the tray points
    // at stay valid for the form's lifetime.
    FTray = new TQtTray(
        this, *PopupMenuIdle, *PopupMenuActive,
        [this](bool automatic) -> const std::vector<QIcon>& { return GetTrayAnimationList(automatic); });
    connect(FTray, &TQtTray::OpenRequested, this, &TMainForm::OnTrayIconBalloonHintClick);

    // Runs last, once every widget, menu and the tray exist, because the start-up sequence calls
    // back into this form.
    OnFormCreate();
}

TMainForm::~TMainForm() {
    OnFormDestroy();
}

void TMainForm::BuildHeader() {
    PanelHeader = new QWidget(this);
    PanelHeader->setObjectName("PanelHeader");
    PanelHeader->setFixedHeight(HeaderHeight);
    PanelHeader->setAutoFillBackground(true);
    QPalette white = PanelHeader->palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, Qt::black);
    PanelHeader->setPalette(white);

    // The logo fills the band from the right; the texts lie over its plain left part.
    ImageLogo = new QLabel(PanelHeader);
    ImageLogo->setObjectName("ImageLogo");
    ImageLogo->setGeometry(0, 0, ClientWidth, HeaderHeight - 2);
    ImageLogo->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    auto* bevel = new QFrame(PanelHeader);
    bevel->setObjectName("BevelHeader");
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    bevel->setGeometry(0, HeaderHeight - 2, ClientWidth, 2);

    LabelHeader = new QLabel(PanelHeader);
    LabelHeader->setObjectName("LabelHeader");
    QFont bold = LabelHeader->font();
    bold.setBold(true);
    LabelHeader->setFont(bold);
    LabelHeader->setGeometry(12, 7, 370, 18);

    LabelSubHeader = new QLabel(PanelHeader);
    LabelSubHeader->setObjectName("LabelSubHeader");
    LabelSubHeader->setWordWrap(true);
    LabelSubHeader->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    LabelSubHeader->setGeometry(24, 25, 358, 34);
}

void TMainForm::BuildMenus() {
    PopupMenuIdle = new QMenu(this);
    PopupMenuIdle->setObjectName("PopupMenuIdle");
    MenuIdleShow = PopupMenuIdle->addAction("&Show...");
    MenuIdleShow->setObjectName("MenuIdleShow");
    PopupMenuIdle->setDefaultAction(MenuIdleShow);
    PopupMenuIdle->addSeparator()->setObjectName("MenuN2");
    MenuIdleCheckNow = PopupMenuIdle->addAction("&Check now");
    MenuIdleCheckNow->setObjectName("MenuIdleCheckNow");
    MenuIdleSettings = PopupMenuIdle->addAction("&Settings");
    MenuIdleSettings->setObjectName("MenuIdleSettings");
    MenuAutoUpdate = PopupMenuIdle->addAction("&Auto-Update");
    MenuAutoUpdate->setObjectName("MenuAutoUpdate");
    MenuAutoUpdate->setCheckable(true);
    PopupMenuIdle->addSeparator()->setObjectName("MenuN1");
    MenuIdleAbout = PopupMenuIdle->addAction("&About");
    MenuIdleAbout->setObjectName("MenuIdleAbout");
    MenuIdleQuit = PopupMenuIdle->addAction("&Quit");
    MenuIdleQuit->setObjectName("MenuIdleQuit");

    PopupMenuActive = new QMenu(this);
    PopupMenuActive->setObjectName("PopupMenuActive");
    MenuActiveCancel = PopupMenuActive->addAction("&Cancel");
    MenuActiveCancel->setObjectName("MenuActiveCancel");
    PopupMenuActive->setDefaultAction(MenuActiveCancel);

    connect(MenuIdleShow, &QAction::triggered, this, &TMainForm::OnTrayIconBalloonHintClick);
    connect(MenuIdleCheckNow, &QAction::triggered, this, &TMainForm::OnMenuCheckNowClick);
    connect(MenuIdleSettings, &QAction::triggered, this, &TMainForm::OnMenuSettingsClick);
    // Qt has inverted the check mark when the handler runs.
    connect(MenuAutoUpdate, &QAction::triggered, this, &TMainForm::OnMenuAutoUpdateClick);
    connect(MenuIdleAbout, &QAction::triggered, this, &TMainForm::OnMenuAboutClick);
    connect(MenuIdleQuit, &QAction::triggered, this, &TMainForm::OnMenuQuitClick);
    connect(MenuActiveCancel, &QAction::triggered, this, &TMainForm::OnMenuActiveCancelClick);
}

void TMainForm::OnFormCreate() {
    TStartupSequence(*this, FArguments).Run();
    // Without a notification area (a bare X server, the offscreen platform) the icon stays an
    // object and the updater runs on all the same.
    FTray->Icon().show();
}

void TMainForm::OnFormDestroy() {
    // Pages first, then the search they refer to, and the logger last.
    DestroyPages();
    DestroyUpdateSearch();
    CloseLogger();
}

void TMainForm::DestroyPages() {
    // Settings, update selection, progress: the pages let go of the records before the search.
    for (int page : {PageSettings, PageUpdates, PageProgress})
        FPages[page].reset();
}

void TMainForm::DestroyUpdateSearch() {
    FUpdates.clear();
    FUpdateSearch.reset();
}

void TMainForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Showing the window changes the tray input, and visibility also switches scheduled checks
    // off.
    RefreshTray();
}

void TMainForm::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Hiding always returns to the updates page; SetActivePage also refreshes the tray.
    SetActivePage(PageUpdates);
}

void TMainForm::closeEvent(QCloseEvent* event) {
    // The close itself is always refused. The window hides, or the progress page handles it, and
    // the program goes on in the tray.
    event->ignore();
    // During an installation run closing asks whether to abort it, and the window stays.
    if (isVisible() && GetActivePage() == PageProgress) {
        // When the progress page is active, its cancel handling decides what happens, and the
        // window is not hidden.
        if (auto* progress = dynamic_cast<TWizardProgress*>(FPages[PageProgress].get())) {
            progress->OnButtonCancelClick();
            return;
        }
    }
    hide();
}

void TMainForm::OnTrayIconBalloonHintClick() {
    // The store, not the memory: another program may have set the address since the start.
    std::string url;
    try {
        // A registry error is logged and leaves the address empty for the check below.
        url = TUReg().ReadString("", "updateserverurl");
    } catch (const ERegistryError& error) {
        LogError("uMain", "OnTrayIconBalloonHintClick", error.what());
    }
    // Without a server address, the settings page opens with focus on the address field instead of
    // the update list.
    if (ServerAddressMissing(url)) {
        ReopenPage(PageSettings);
        Show();
        FocusUpdateServerURL();
        return;
    }
    // The search's current list goes both into FUpdates and into the updates page before the page
    // is shown.
    const TProductInfoArray updates = FUpdateSearch->GetUpdates();
    FUpdates = updates;
    FPages[PageUpdates]->InitPage(updates);
    ReopenPage(PageUpdates);
    Show();
}

void TMainForm::OnMenuCheckNowClick() {
    // A click while a check is already running is ignored.
    if (!FUpdateSearch->Busy())
        FUpdateSearch->CheckNow();
}

void TMainForm::OnMenuSettingsClick() {
    OpenPage(PageSettings, std::nullopt);
    Show();
}

void TMainForm::OnMenuAutoUpdateClick() {
    // Reads the mark after Qt has toggled it. The new setting starts or stops scheduled checks, is
    // saved, and the tray is redrawn with it.
    Config().automaticupdate = MenuAutoUpdate->isChecked();
    FUpdateSearch->SetActive(Config().automaticupdate);
    SaveConfig();
    RefreshTray();
}

void TMainForm::OnMenuAboutClick() {
    TAboutBox about(this);
    // One box at a time: the entry stays disabled while it shows.
    MenuIdleAbout->setEnabled(false);
    about.exec();
    MenuIdleAbout->setEnabled(true);
}

void TMainForm::OnMenuQuitClick() {
    SaveUserNameAtQuit();
    // A wait for another program (an elevated one, say) runs its own message loop: it ends too.
    TerminateRequested = true;
    // exit, not quit: quit first asks every window to close, and the main window refuses.
    QCoreApplication::exit(0);
}

void TMainForm::OnMenuActiveCancelClick() {
    FUpdateSearch->Cancel();
}

void TMainForm::TranslateWindow() {
    TranslateComponent(this);
}

void TMainForm::SetProductTitle(const std::string& title) {
    setWindowTitle(FromLocal(title));
    FTray->SetHint(title);
}

void TMainForm::SetAboutCaption(const std::string& caption) {
    MenuIdleAbout->setText(FromLocal(caption));
}

void TMainForm::ApplyTheme() {
    std::vector<QIcon> icons;
    try {
        // A load failure ends the loop. The icons loaded so far are kept, and TQtTray falls back
        // to the first one for the missing positions.
        ImageLogo->setPixmap(LoadThemePicture("logo.bmp"));
        for (const char* file : StaticIconFiles) {
            icons.push_back(LoadThemeIcon(file));
            // The first file also becomes the application's window icon, used by dialogs such as
            // the credentials prompt.
            if (icons.size() == 1)
                QApplication::setWindowIcon(icons.front());
        }
    } catch (const std::exception& error) {
        LogError("uMain", "ApplyTheme", error.what());
    }
    // Handed over even when empty; TQtTray then shows a null icon.
    FTray->SetStaticIcons(std::move(icons));
}

const std::vector<QIcon>& TMainForm::GetTrayAnimationList(bool automatic) {
    // Each list is loaded on first use and cached. A list left empty by a failure is tried again
    // on the next call, while a partly loaded one is kept as it is.
    std::vector<QIcon>& frames = automatic ? FAnimationAutomatic : FAnimationManual;
    if (frames.empty()) {
        try {
            // Three frames per variant, for example active_manual_0.ico to active_manual_2.ico.
            for (int frame = 0; frame < 3; ++frame) {
                const std::string name = std::string(automatic ? "active_automatic_" : "active_manual_") +
                                         std::to_string(frame) + ".ico";
                frames.push_back(LoadThemeIcon(name.c_str()));
            }
        } catch (const std::exception& error) {
            LogError("uMain", "GetTrayAnimationList", error.what());
        }
    }
    return frames;
}

void TMainForm::CreateUpdateSearch() {
    FUpdateSearch = std::make_unique<TUpdateSearch>();
    FUpdateSearch->OnFinished = [this](TUpdateSearch& sender, const TProductInfoArray& updates, bool notify) {
        OnSearchFinished(sender, updates, notify);
    };
    FUpdateSearch->OnStarted = [this](TUpdateSearch& sender) { OnSearchStarted(sender); };
    // Starts active; RefreshTray later switches it off while the window is visible.
    FUpdateSearch->SetActive(true);
}

void TMainForm::SetAutoUpdateMark(bool checked) {
    MenuAutoUpdate->setChecked(checked);
}

void TMainForm::InitFrames() {
    // Each page is built on its stack sheet and gets this form. This must happen before any
    // OpenPage, ReopenPage or search finish uses FPages.
    FPages[PageUpdates] = std::make_unique<TWizardUpdates>(PageControl->widget(PageUpdates), *this);
    FPages[PageProgress] = std::make_unique<TWizardProgress>(PageControl->widget(PageProgress), *this);
    FPages[PageSettings] = std::make_unique<TWizardSettings>(PageControl->widget(PageSettings), *this);
}

void TMainForm::ShowCachedUpdates() {
    // Fills the updates page from the search's current list without starting a check.
    FUpdates = FUpdateSearch->GetUpdates();
    FPages[PageUpdates]->InitPage(FUpdates);
}

void TMainForm::RefreshTray() {
    // Before CreateUpdateSearch has run, there is no status to show, so the tray keeps its state.
    if (!FUpdateSearch)
        return;
    TTrayInput input;
    input.WindowVisible = isVisible();
    input.ActivePage = GetActivePage();
    input.Busy = FUpdateSearch->Busy();
    input.LastCheckSucceeded = FUpdateSearch->LastCheckSucceeded();
    input.LastError = FUpdateSearch->LastError();
    TTrayState state;
    try {
        // The update count is passed as a callback, so the list is fetched only when
        // DecideTrayState asks for it.
        state = DecideTrayState(input, [this] { return FUpdateSearch->GetUpdates().size(); });
    } catch (const std::exception& error) {
        // An error must not leave the event loop: the tray keeps its last state.
        LogError("uMain", "RefreshTray", error.what());
        return;
    }
    // Scheduled checks run only while the window is hidden.
    FUpdateSearch->SetActive(!isVisible());
    // Visibility, the auto-update setting and the product name go along with the state, so the
    // tray can choose the icon variant and the hint.
    ApplyTrayState(*FTray, state, TTrayWindow{isVisible(), Config().automaticupdate, Config().productname});
}

void TMainForm::OnSearchStarted(TUpdateSearch& /*sender*/) {
    RefreshTray();
}

void TMainForm::OnSearchFinished(TUpdateSearch& /*sender*/, const TProductInfoArray& updates, bool notify) {
    // FUpdates and the updates page take the new list even while the window shows another page.
    FUpdates = updates;
    FPages[PageUpdates]->InitPage(updates);
    // BalloonAfterCheck decides from notify, the update count and visibility whether a balloon
    // appears, and with what text.
    if (const std::optional<TBalloon> balloon = BalloonAfterCheck(notify, updates.size(), isVisible()))
        FTray->ShowBalloon(balloon->Title, balloon->Text);
    RefreshTray();
}

void TMainForm::Show() {
    show();
    // raise and activateWindow bring a window that is already visible to the front.
    raise();
    activateWindow();
}

void TMainForm::Hide() {
    hide();
}

void TMainForm::CheckNow() {
    FUpdateSearch->CheckNow();
}

void TMainForm::FocusUpdateServerURL() {
    // Does nothing while the settings page has not been created.
    if (auto* settings = dynamic_cast<TWizardSettings*>(FPages[PageSettings].get()))
        settings->FocusUpdateServerURL();
}

void TMainForm::RestoreDocstore() {
    RestoreDocstoreAtStartup();
}

void TMainForm::SetActivePage(int page) {
    // Every page switch refreshes the tray, since the active page is part of its input.
    PageControl->setCurrentIndex(page);
    RefreshTray();
}

int TMainForm::GetActivePage() const {
    return PageControl->currentIndex();
}

void TMainForm::SetHeader(const std::string& text) {
    LabelHeader->setText(FromLocal(text));
}

std::string TMainForm::GetHeader() const {
    return ToLocal(LabelHeader->text());
}

void TMainForm::SetSubHeader(const std::string& text) {
    LabelSubHeader->setText(FromLocal(text));
}

std::string TMainForm::GetSubHeader() const {
    return ToLocal(LabelSubHeader->text());
}

void TMainForm::OpenPage(int page, const TPageData& data) {
    // OpenPage hands the page new data, while ReopenPage only calls ReinitPage; both then switch
    // to the page.
    FPages[page]->InitPage(data);
    SetActivePage(page);
}

void TMainForm::ReopenPage(int page) {
    FPages[page]->ReinitPage();
    SetActivePage(page);
}

} // namespace cv
