#include "core/uConfig.h"
#include "core/uLogger.h"
#include "core/uPaths.h"
#include "core/uTranslate.h"
#include "core/uUReg.h"
#include "ui/uMain.h"

#include "platform/linux/TRegistryInstaller.h"
#include "support/TFakeClock.h"
#include "support/TQtTestApplication.h"
#include "support/TStartupFixture.h"

#include <QApplication>
#include <QSystemTrayIcon>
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

} // namespace

TEST_F(MainForm, StaysHiddenWithTheProductInTrayAndMenu) {
    TMainForm form({});
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(QSystemTrayIcon::isSystemTrayAvailable()); // offscreen: and the updater runs on
    EXPECT_EQ(form.TrayIcon->toolTip(), "Calvarin Updater 2\r\nNo updates available");
    EXPECT_EQ(form.windowTitle(), "Calvarin Updater 2");
    EXPECT_EQ(form.TrayIcon->contextMenu(), form.PopupMenuIdle);
    EXPECT_EQ(form.MenuIdleAbout->text(), "&About Calvarin Updater 2");
    EXPECT_EQ(form.MenuIdleQuit->text(), "&Quit");
    EXPECT_TRUE(form.MenuAutoUpdate->isCheckable());
    EXPECT_FALSE(form.MenuAutoUpdate->isChecked());
    const QList<QAction*> entries = form.PopupMenuIdle->actions();
    ASSERT_GE(entries.size(), 3);
    EXPECT_EQ(entries.back(), form.MenuIdleQuit);
    EXPECT_EQ(entries[entries.size() - 2], form.MenuIdleAbout);
}

TEST_F(MainForm, MenuIsTranslatedWithTheWindow) {
    InitTranslations(std::string(CV_BIN_DIR) + "/cvupdater", "de");
    TMainForm form({});
    ResetTranslations();
    EXPECT_EQ(form.MenuIdleQuit->text(), "&Beenden");
    EXPECT_EQ(form.MenuAutoUpdate->text(), "&Automatisches Update");
    EXPECT_EQ(form.MenuIdleAbout->text(), "Ü&ber Calvarin Updater 2");
    // The product title is never translated; the status line below it is.
    EXPECT_EQ(form.TrayIcon->toolTip(), "Calvarin Updater 2\r\nKeine Updates verfügbar");
}

TEST_F(MainForm, QuitStoresTheUserNameAndEndsTheEventLoop) {
    TMainForm form({});
    Config().docstore.username = "anna";
    QTimer::singleShot(0, form.MenuIdleQuit, &QAction::trigger);
    QTimer::singleShot(30000, &form, [] { QCoreApplication::exit(1); }); // a deadline, not a wait
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_EQ(TUReg().ReadString("", "savedusername"), "anna");
}

TEST_F(MainForm, AutoUpdateEntryTogglesAndStoresTheMode) {
    TMainForm form({});
    ASSERT_FALSE(form.MenuAutoUpdate->isChecked());
    form.MenuAutoUpdate->trigger();
    EXPECT_TRUE(form.MenuAutoUpdate->isChecked());
    EXPECT_TRUE(Config().automaticupdate);
    EXPECT_TRUE(TUReg().ReadBool("", "automaticupdate"));
    form.MenuAutoUpdate->trigger();
    EXPECT_FALSE(Config().automaticupdate);
    EXPECT_FALSE(TUReg().ReadBool("", "automaticupdate"));
}

TEST_F(MainForm, ClosingOnlyHides) {
    TMainForm form({"-c"});
    form.Show();
    ASSERT_TRUE(form.isVisible());
    EXPECT_FALSE(form.close()); // the close request is refused
    EXPECT_FALSE(form.isVisible());
}

TEST_F(MainForm, DestructionClosesTheLogLast) {
    {
        TMainForm form({});
        // The log is made once per process; under CTest every test has its own.
        if (!fs::exists(AppPaths().LogFilePath))
            GTEST_SKIP() << "an earlier test of this process owns the log";
    }
    const std::string before = test::ReadFileText(AppPaths().LogFilePath);
    EXPECT_NE(before.find("starting."), std::string::npos);
    Logger().Info("after the window");
    EXPECT_EQ(test::ReadFileText(AppPaths().LogFilePath), before);
}
