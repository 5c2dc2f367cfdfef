#include "core/uConfig.h"
#include "core/uLogger.h"
#include "core/uPaths.h"
#include "core/uTranslate.h"
#include "core/uUReg.h"
#include "install/uUtils.h"
#include "ui/TQtRuntime.h"
#include "ui/uHintedLinkLabel.h"
#include "ui/uMain.h"

#include "discovery/uXMLProducts.h"
#include "platform/linux/TLinuxShell.h"
#include "platform/linux/TRegistryInstaller.h"
#include "platform/linux/TXdgAutostart.h"
#include "support/TChildProcess.h"
#include "support/TFakeClock.h"
#include "support/THttpTestServer.h"
#include "support/TLogCapture.h"
#include "support/TQtTestApplication.h"
#include "support/TStartupFixture.h"
#include "support/uBuiltTheme.h"
#include "support/uFindChild.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTimer>

#include <filesystem>

using namespace cv;
namespace fs = std::filesystem;

namespace {

class MainForm : public test::TStartupFixture {
protected:
    static void SetUpTestSuite() { test::TQtTestApplication::Create(); }
    static void TearDownTestSuite() { test::TQtTestApplication::Destroy(); }

    void SetUp() override {
        TStartupFixture::SetUp();
        InitAppPaths(fs::path(FSystem.ExecutablePath()).parent_path().string(), FProfile.DataHome().string());
        fs::create_directories(AppPaths().DownloadFolder);
        // As the store holds them and the configuration load reads them.
        TUReg reg;
        reg.WriteString("", "productname", "Calvarin Updater 2");
        reg.WriteBool("", "automaticupdate", false);
        Config().productname = "Calvarin Updater 2";
        Config().automaticupdate = false;
        // What the window's update search needs: time, its timer and the installer records.
        FInstaller = std::make_unique<TRegistryInstaller>(*FRegistry);
        Services().Installer = FInstaller.get();
        Services().Clock = &FClock;
        Services().Timers = &FClock;
    }

    test::TFakeClock FClock;
    std::unique_ptr<TRegistryInstaller> FInstaller;
};

QAction& Action(const TMainForm& form, const char* name) {
    return test::FindChild<QAction>(form, name);
}

QSystemTrayIcon& Tray(const TMainForm& form) {
    return test::FindChild<QSystemTrayIcon>(form, "TrayIcon");
}

} // namespace

TEST_F(MainForm, StaysHiddenWithTheProductInTrayAndMenu) {
    TMainForm form({});
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(QSystemTrayIcon::isSystemTrayAvailable()); // offscreen: and the updater runs on
    EXPECT_EQ(Tray(form).toolTip(), "Calvarin Updater 2\r\nNo updates available");
    EXPECT_EQ(form.windowTitle(), "Calvarin Updater 2");
    EXPECT_EQ(Tray(form).contextMenu(), &test::FindChild<QMenu>(form, "PopupMenuIdle"));
    EXPECT_EQ(Action(form, "MenuIdleAbout").text(), "&About Calvarin Updater 2");
    EXPECT_EQ(Action(form, "MenuIdleQuit").text(), "&Quit");
    EXPECT_TRUE(Action(form, "MenuAutoUpdate").isCheckable());
    EXPECT_FALSE(Action(form, "MenuAutoUpdate").isChecked());
    const QList<QAction*> entries = test::FindChild<QMenu>(form, "PopupMenuIdle").actions();
    ASSERT_GE(entries.size(), 3);
    EXPECT_EQ(entries.back(), &Action(form, "MenuIdleQuit"));
    EXPECT_EQ(entries[entries.size() - 2], &Action(form, "MenuIdleAbout"));
}

TEST_F(MainForm, TrayMenusHoldTheirEntriesInOrder) {
    TMainForm form({});
    std::vector<std::string> idle;
    for (QAction* entry : test::FindChild<QMenu>(form, "PopupMenuIdle").actions())
        idle.push_back(entry->objectName().toStdString());
    EXPECT_EQ(idle,
              (std::vector<std::string>{"MenuIdleShow", "MenuN2", "MenuIdleCheckNow", "MenuIdleSettings",
                                        "MenuAutoUpdate", "MenuN1", "MenuIdleAbout", "MenuIdleQuit"}));
    EXPECT_EQ(test::FindChild<QMenu>(form, "PopupMenuIdle").defaultAction(), &Action(form, "MenuIdleShow"));
    // The first entry carries the count text of the last refresh.
    EXPECT_EQ(Action(form, "MenuIdleShow").text(), "No updates available");
    const QMenu& active = test::FindChild<QMenu>(form, "PopupMenuActive");
    ASSERT_EQ(active.actions().size(), 1);
    EXPECT_EQ(active.defaultAction(), &Action(form, "MenuActiveCancel"));
    EXPECT_EQ(Action(form, "MenuActiveCancel").text(), "&Cancel");
}

TEST_F(MainForm, AMissingThemeIsOneErrorLineAndTheUpdaterRunsOn) {
    test::TLogCapture log;
    TMainForm form({});
    // One line per routine that tried to load: the window's and the update selection page's.
    const std::vector<std::string> errors = log.Lines("ERROR");
    ASSERT_EQ(errors.size(), 2u) << log.Text();
    EXPECT_EQ(errors[0].rfind("uMain.ApplyTheme: Cannot load \"" + AppPaths().ThemeFolder + "logo.bmp\"", 0),
              0u)
        << errors[0];
    EXPECT_EQ(errors[1].rfind("uUpdates.ApplyTheme: Cannot load \"" + AppPaths().ThemeFolder +
                                  "important_update.ico\"",
                              0),
              0u)
        << errors[1];
    EXPECT_TRUE(Tray(form).icon().isNull());
    form.Show();
    EXPECT_TRUE(form.isVisible());
}

TEST_F(MainForm, ThemeIconsFollowTheModeAndTheSearch) {
    test::UseBuiltTheme();
    test::TLogCapture log;
    TMainForm form({});
    EXPECT_TRUE(log.Lines("ERROR").empty()) << log.Text();
    EXPECT_FALSE(test::FindChild<QLabel>(form, "ImageLogo").pixmap().isNull());
    const qint64 manualIdle = Tray(form).icon().cacheKey();
    ASSERT_FALSE(Tray(form).icon().isNull());
    Action(form, "MenuAutoUpdate").trigger(); // automatic: another icon set
    EXPECT_NE(Tray(form).icon().cacheKey(), manualIdle);
    Action(form, "MenuAutoUpdate").trigger();
    EXPECT_EQ(Tray(form).icon().cacheKey(), manualIdle);
}

TEST_F(MainForm, PagesOpenFromTheTrayAndHidingReturnsToTheFirst) {
    TMainForm form({});
    auto& pages = test::FindChild<QStackedWidget>(form, "PageControl");

    // No server address in the store: the tray's Show opens the settings.
    Action(form, "MenuIdleShow").trigger();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(pages.currentIndex(), 2);
    EXPECT_EQ(test::FindChild<QTabWidget>(form, "pcSettings").currentWidget()->objectName(),
              "tsUpdateServer");
    EXPECT_EQ(form.focusWidget(), &test::FindChild<QLineEdit>(form, "edtUpdateServerURL"));
    EXPECT_EQ(Tray(form).toolTip(), "Calvarin Updater 2") << "the settings page has no status line";
    EXPECT_EQ(Tray(form).contextMenu(), nullptr) << "the icon ignores the mouse while the window shows";
    form.close();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(pages.currentIndex(), 0);
    EXPECT_NE(Tray(form).contextMenu(), nullptr);

    // An address in the store (not only in memory): the update selection.
    TUReg().WriteString("", "updateserverurl", "http://updates.example/update.xml");
    Action(form, "MenuIdleShow").trigger();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(pages.currentIndex(), 0);
    form.close();

    Action(form, "MenuIdleSettings").trigger();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(pages.currentIndex(), 2);
    test::FindChild<QPushButton>(*pages.widget(2), "ButtonCancel").click();
    EXPECT_FALSE(form.isVisible());
}

TEST_F(MainForm, AboutBoxShowsTheVersionWithoutItsBuildAndDisablesItsEntry) {
    test::UseBuiltTheme();
    TMainForm form({});
    bool checked = false;
    QTimer::singleShot(0, [&] {
        QWidget* box = QApplication::activeModalWidget();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->objectName(), "AboutBox");
        EXPECT_FALSE(Action(form, "MenuIdleAbout").isEnabled());
        // This test program carries no version note of ours: "0.0.0.0" without its last part.
        EXPECT_EQ(test::FindChild<QLabel>(*box, "Version").text(), "Version: 0.0.0");
        EXPECT_FALSE(test::FindChild<QLabel>(*box, "ImageLogoAbout").pixmap().isNull());
        const auto& copyright = test::FindChild<THintedLinkLabel>(*box, "LinkLabelCopyright");
        EXPECT_EQ(copyright.LinkTargets.size(), 3);
        EXPECT_EQ(copyright.LinkTargets.value(1), "mailto:support@calvarin.example");
        checked = true;
        test::FindChild<QPushButton>(*box, "btnClose").click();
    });
    Action(form, "MenuIdleAbout").trigger();
    EXPECT_TRUE(checked);
    EXPECT_TRUE(Action(form, "MenuIdleAbout").isEnabled());
}

TEST_F(MainForm, MenuIsTranslatedWithTheWindow) {
    InitTranslations(std::string(CV_BIN_DIR) + "/cvupdater", "de");
    TMainForm form({});
    ResetTranslations();
    EXPECT_EQ(Action(form, "MenuIdleQuit").text(), "&Beenden");
    EXPECT_EQ(Action(form, "MenuAutoUpdate").text(), "&Automatisches Update");
    EXPECT_EQ(Action(form, "MenuIdleAbout").text(), "Ü&ber Calvarin Updater 2");
    // The product title is never translated; the status line below it is.
    EXPECT_EQ(Tray(form).toolTip(), "Calvarin Updater 2\r\nKeine Updates verfügbar");
}

TEST_F(MainForm, QuitStoresTheUserNameAndEndsTheEventLoop) {
    TMainForm form({});
    Config().docstore.username = "anna";
    QTimer::singleShot(0, &Action(form, "MenuIdleQuit"), &QAction::trigger);
    QTimer::singleShot(30000, &form, [] { QCoreApplication::exit(1); }); // a deadline, not a wait
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_EQ(TUReg().ReadString("", "savedusername"), "anna");
    EXPECT_TRUE(TerminateRequested);
}

TEST_F(MainForm, QuitEndsAWaitForAnElevatedProgram) {
    TMainForm form({});
    // An elevated program that runs until the test releases it.
    test::TTempDir tools;
    const fs::path elevator = tools.Path() / "pkexec";
    test::WriteFileText(
        elevator, "#!/bin/sh\nwhile [ ! -e \"$0.release\" ]; do sleep 0.05; done\ntouch \"$0.ended\"\n");
    fs::permissions(elevator, fs::perms::owner_all);
    const fs::path release = elevator.string() + ".release";
    TLinuxShell shell({.Elevator = elevator.string()});
    TQtUiThread ui;
    Services().Shell = &shell;
    Services().UiThread = &ui;

    // The wait lets the UI run: the tray menu's Quit arrives while the program still runs.
    QTimer::singleShot(0, &Action(form, "MenuIdleQuit"), &QAction::trigger);
    QTimer::singleShot(20000, &form, [&] { test::WriteFileText(release, ""); }); // a deadline, not a wait
    EXPECT_TRUE(RunElevated(0, "cvreg", "ADD X /f"));
    EXPECT_FALSE(fs::exists(elevator.string() + ".ended")) << "the wait outlasted the application";
    // The program holds the test's output open until it ends.
    test::WriteFileText(release, "");
    EXPECT_TRUE(test::WaitFor([&] { return fs::exists(elevator.string() + ".ended"); }));
}

TEST_F(MainForm, AutoUpdateEntryTogglesAndStoresTheMode) {
    TMainForm form({});
    ASSERT_FALSE(Action(form, "MenuAutoUpdate").isChecked());
    Action(form, "MenuAutoUpdate").trigger();
    EXPECT_TRUE(Action(form, "MenuAutoUpdate").isChecked());
    EXPECT_TRUE(Config().automaticupdate);
    EXPECT_TRUE(TUReg().ReadBool("", "automaticupdate"));
    Action(form, "MenuAutoUpdate").trigger();
    EXPECT_FALSE(Config().automaticupdate);
    EXPECT_FALSE(TUReg().ReadBool("", "automaticupdate"));
}

TEST_F(MainForm, SavingFromTheTrayMenuKeepsTheAutostartEntryInLine) {
    TXdgAutostart autostart;
    const std::string exec = "Exec=" + TXdgAutostart::ExecValue(FSystem.ExecutablePath()) + "\n";
    {
        // No entry at start: autostart is off, and an entry that appeared since goes with the save.
        TMainForm form({});
        autostart.Set("/opt/other/cvupdater");
        Action(form, "MenuAutoUpdate").trigger();
        EXPECT_FALSE(fs::exists(autostart.EntryPath()));
    }
    {
        // An entry at start: autostart is on, and the save points it at the running program.
        autostart.Set("/opt/other/cvupdater");
        TMainForm form({});
        Action(form, "MenuAutoUpdate").trigger();
        ASSERT_TRUE(fs::exists(autostart.EntryPath()));
        EXPECT_NE(test::ReadFileText(autostart.EntryPath()).find(exec), std::string::npos);
    }
}

TEST_F(MainForm, ClosingOnlyHides) {
    TMainForm form({"-c"});
    form.Show();
    ASSERT_TRUE(form.isVisible());
    EXPECT_FALSE(form.close()); // the close request is refused
    EXPECT_FALSE(form.isVisible());
}

TEST_F(MainForm, DestructionClosesTheLogLast) {
    // Closing the log ends it for the whole process, so the test runs only alone (as CTest runs it).
    if (testing::UnitTest::GetInstance()->test_to_run_count() != 1)
        GTEST_SKIP() << "closing the log would end it for the tests after this one";
    const std::string& log = test::TLogCapture::Bind();
    { TMainForm form({}); }
    const std::string before = test::ReadFileText(log);
    EXPECT_NE(before.find("starting."), std::string::npos);
    Logger().Info("after the window");
    EXPECT_EQ(test::ReadFileText(log), before);
}

namespace {

// The window's close while the progress page shows: during a download it asks whether to abort and
// stays; once the run was aborted, closing hides it like the page's Close button.
TEST_F(MainForm, ClosingDuringAnInstallationRunAsksWhetherToAbortAndKeepsTheWindow) {
    TQtUiThread ui;
    Services().UiThread = &ui;
    TUReg().WriteInteger("", "loglevel", 0); // the worker's thread id is a DEBUG line
    test::TLogCapture log;
    test::THttpTestServer server;
    // A package whose body never comes: the download stays running.
    server.Routes().Get("/held.msi", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(1000, "application/x-msi",
                                 [&](std::size_t, std::size_t, httplib::DataSink&) {
                                     server.WaitForStop(std::chrono::seconds(30));
                                     return false;
                                 });
    });
    server.Start();
    test::WriteFileText(
        AppPaths().UpdateDocumentPath,
        "<Products><Product><Name>Held</Name><UpgradeCode>{0C3F9B22-5E61-47D8-A2B4-7F90C1D2E3AA}"
        "</UpgradeCode><Version>1.0</Version><URL>" +
            server.Url("/held.msi") + "</URL></Product></Products>");
    const TXMLProductList products = LoadProductList(AppPaths().UpdateDocumentPath);
    TMainForm form({});
    form.OpenPage(PageProgress, TProductInfoArray{std::make_shared<TProductInfo>(products.Product(0))});
    form.Show();

    FBoxes.SetNextAnswer(TMsgResult::No);
    EXPECT_FALSE(form.close());
    EXPECT_TRUE(form.isVisible());
    ASSERT_EQ(FBoxes.Shown.size(), 1u);
    EXPECT_EQ(FBoxes.Shown[0].Caption, "Information");

    FBoxes.SetNextAnswer(TMsgResult::Yes);
    form.close();
    EXPECT_TRUE(form.isVisible()) << "the answer aborts the run; the window shows its summary";
    EXPECT_EQ(form.GetHeader(), "Update aborted");

    form.close();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(FBoxes.Shown.size(), 2u);

    // The cancelled worker ends at its next look at the flag, handing nothing more over.
    const std::string started = "Download thread started, new thread id is ";
    const std::vector<std::string> debug = log.Lines("DEBUG");
    const auto line = std::find_if(debug.begin(), debug.end(),
                                   [&](const std::string& text) { return text.starts_with(started); });
    ASSERT_NE(line, debug.end());
    const fs::path task = "/proc/self/task/" + line->substr(started.size());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (fs::exists(task) && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(fs::exists(task));
}

} // namespace
