// The main window with its update search, offscreen: the start-up list from the cached document, the
// command line's check, and the tray hint that follows the search.
#include "support/TSearchFixture.h"

#include "core/uTranslate.h"
#include "support/TQtTestApplication.h"
#include "support/TTestMessageBox.h"
#include "support/uFindChild.h"
#include "ui/uMain.h"

#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>

#include <gmock/gmock.h>

using namespace cv;
using namespace cv::test;
using ::testing::ElementsAre;

namespace {

const std::string Bridge = "{8E2B1A2C-7A41-4C55-9B1E-2F3D4C5B6A70}";
const std::string Book = "{11111111-2222-3333-4444-555555555555}";

class MainFormSearch : public TSearchFixture {
protected:
    static void SetUpTestSuite() { test::TQtTestApplication::Create(); }
    static void TearDownTestSuite() { test::TQtTestApplication::Destroy(); }

    void SetUp() override {
        TSearchFixture::SetUp();
        Services().MessageBox = &FBoxes;
        Services().FatalStop = &FFatal;
        FSystem.Connected = false; // a check started here ends at once
    }

    static std::string Hint(const TMainForm& form) {
        return test::FindChild<QSystemTrayIcon>(form, "TrayIcon").toolTip().toStdString();
    }
    // The product title as the start-up's configuration load left it.
    static std::string Title() { return Config().productname; }

    TTestMessageBox FBoxes;
    TTestFatalStop FFatal;
};

TEST_F(MainFormSearch, StartUpListComesFromTheCachedDocument) {
    WriteDocument({{"Bridge", Bridge, "6.20.0", ""}, {"Book", Book, "2.1.0", ""}});
    TMainForm form({});
    ASSERT_NE(form.UpdateSearch(), nullptr);
    EXPECT_THAT(Names(form.Updates()), ElementsAre("Bridge 6.20.0", "Book 2.1.0"));
    EXPECT_EQ(Hint(form), Title() + "\r\n2 updates available");
    // Scheduled checks are on: the first one is due ten seconds after start.
    EXPECT_TRUE(form.UpdateSearch()->Active());
    EXPECT_EQ(FStarted, 0);
    FClock.Advance(10'000);
    EXPECT_FALSE(form.UpdateSearch()->LastCheckSucceeded());
}

TEST_F(MainFormSearch, HintFollowsTheSearch) {
    WriteDocument({{"Bridge", Bridge, "6.20.0", ""}});
    TMainForm form({});
    EXPECT_EQ(Hint(form), Title() + "\r\n1 update available");

    std::string hintWhileChecking;
    const auto started = form.UpdateSearch()->OnStarted;
    form.UpdateSearch()->OnStarted = [&](TUpdateSearch& sender) {
        started(sender);
        hintWhileChecking = Hint(form);
    };
    form.UpdateSearch()->CheckNow();
    EXPECT_EQ(hintWhileChecking, Title() + "\r\nChecking for Updates...");
    // A failed check shows why; the list of the last check goes to the window all the same.
    EXPECT_EQ(Hint(form), Title() + "\r\nUnknown error.");
    EXPECT_TRUE(form.Updates().empty());
}

TEST_F(MainFormSearch, CommandLineStartsACheckOnlyForItsOwnWords) {
    const std::pair<std::vector<std::string>, bool> cases[] = {
        {{"-n"}, true},  {{"-now"}, true},       {{"--now"}, true}, {{"now"}, true},
        {{"-N"}, false}, {{"/now"}, false},      {{}, false},       {{"-x", "--now"}, false},
        {{"-c"}, false}, {{"--nowhere"}, false},
    };
    for (const auto& [arguments, checks] : cases) {
        SCOPED_TRACE(arguments.empty() ? "(none)" : arguments[0]);
        TMainForm form(arguments);
        EXPECT_EQ(!form.UpdateSearch()->LastCheckSucceeded(), checks);
    }
}

TEST_F(MainFormSearch, AutoUpdateMenuSwitchesScheduledChecks) {
    TMainForm form({});
    ITimer& timer = *FClock.Timers().at(0);
    EXPECT_TRUE(timer.Enabled());
    test::FindChild<QAction>(form, "MenuAutoUpdate").trigger(); // off
    EXPECT_FALSE(Config().automaticupdate);
    FClock.Advance(86'400'000);
    EXPECT_TRUE(form.UpdateSearch()->LastCheckSucceeded()); // no check ran
}

TEST_F(MainFormSearch, HintTextsAreTranslated) {
    // The built updater carries the catalogs.
    const TTranslationSource source = InitTranslations(std::string(CV_BIN_DIR) + "/cvupdater", "de");
    ASSERT_FALSE(source.Catalog.empty());
    WriteDocument({{"Bridge", Bridge, "6.20.0", ""}, {"Book", Book, "2.1.0", ""}});
    {
        TMainForm form({});
        EXPECT_EQ(Hint(form), Title() + "\r\n2 Updates verfügbar");
    }
    ResetTranslations();
}

} // namespace
