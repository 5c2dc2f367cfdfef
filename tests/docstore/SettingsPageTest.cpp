// The settings page's logic: loading the controls, the enabling rules, what Save writes and when the
// next check becomes due, where the page goes afterwards, the skipped updates and the log file.
#include "TDocstoreFixture.h"

#include "core/uUReg.h"
#include "docstore/uSettings.h"

#include <gmock/gmock.h>

using namespace cv;
using namespace cv::test;
using ::testing::Contains;
using C = TSettingsControl;

namespace {

// Fixture with a page built over the recording view and host; SetUp fills a known configuration,
// also writes the last check time to the store so a reset can be seen there, and loads the page
// once.
class SettingsPage : public TDocstoreFixture {
protected:
    void SetUp() override {
        TDocstoreFixture::SetUp();
        // Cleared so that the page goes back to its host unless a test asks for the updates page.
        ReturnToUpdatesPage() = false;
        TConfig& config = Config();
        config.updateserverurl = "http://updates.example.invalid/update.xml";
        config.updatecheckinterval = 2;
        config.updateproxyport = 3128;
        config.updateproxyurl = "proxy.example.invalid";
        config.updateproxypassword = "pp";
        // A nonzero check time; a reset shows as 0.0 both in Config and in the store.
        config.lastupdatecheck = TDateTime{45000.5};
        TUReg().WriteDateTime("", "lastupdatecheck", config.lastupdatecheck);
        FPage.InitPage();
    }
    // Reads the stored last check time as its raw double; 0.0 is what a reset leaves.
    double StoredLastCheck() { return TUReg().ReadDateTime("", "lastupdatecheck").Value(); }

    // Built after the base fixture's FView and FHost, since base members are constructed first, so
    // the page refers to objects that already exist.
    TSettingsPage FPage{FView, FHost};
};

} // namespace

// Checks InitPage's mapping: interval 2 becomes item index 2, port 3128 is shown as text, the
// first tab is the update check, the drive list starts with D:, and with no drive connected only
// Connect is enabled.
TEST_F(SettingsPage, LoadsTheConfigurationIntoTheControls) {
    EXPECT_TRUE(FView.Checked(C::rbAutomaticUpdate));
    EXPECT_FALSE(FView.Checked(C::rbManualUpdate));
    EXPECT_EQ(FView.ItemIndex(C::cbInterval), 2);
    EXPECT_EQ(FView.Text(C::edtUpdateServerURL), "http://updates.example.invalid/update.xml");
    EXPECT_EQ(FView.Text(C::edtProxyPort), "3128");
    EXPECT_EQ(FView.ItemIndex(C::cbLogLevel), 1);
    EXPECT_EQ(FView.ActiveTab, C::tsUpdateCheck);
    EXPECT_TRUE(FView.Visible(C::tsDocstore));
    EXPECT_EQ(FView.Items[C::cbDocDrives].front(), "D:");
    EXPECT_FALSE(FView.Enabled(C::btnDocDisconnect));
    EXPECT_TRUE(FView.Enabled(C::btnDocConnect));
    EXPECT_FALSE(FView.Masked.contains(C::edtUpdateServerURL));

    // The header texts are checked after PageShow.
    FPage.PageShow();
    EXPECT_EQ(FHost.Header, "Configuration");
    EXPECT_EQ(FHost.SubHeader, "Click 'Save' to apply your changes, or 'Cancel' to abort without saving.");
}

TEST_F(SettingsPage, ProxyCredentialsFollowTheProxyBoxUntilThePageIsLoadedAgain) {
    Config().updateuseproxy = true;
    Config().updateuseproxyauth = false;
    // Proxy ticked without authentication: InitPage enables the proxy address but keeps the
    // credential fields off.
    FPage.InitPage();
    EXPECT_TRUE(FView.Enabled(C::edtProxyURL));
    EXPECT_FALSE(FView.Enabled(C::edtProxyUsername));

    // Unticking disables the proxy fields and the authentication box; re-ticking enables the
    // credential fields whatever the authentication setting, and only a fresh InitPage aligns them
    // again.
    FView.SetChecked(C::chkbUseProxy, false);
    FPage.chkbUseProxyClick();
    EXPECT_FALSE(FView.Enabled(C::edtProxyURL));
    EXPECT_FALSE(FView.Enabled(C::chkbAuthentication));
    FView.SetChecked(C::chkbUseProxy, true);
    FPage.chkbUseProxyClick();
    EXPECT_TRUE(FView.Enabled(C::edtProxyUsername)) << "re-ticking the proxy enables its credentials";
    EXPECT_TRUE(FView.Enabled(C::edtProxyPassword));

    FPage.InitPage();
    EXPECT_FALSE(FView.Enabled(C::edtProxyUsername)) << "reopening brings them in line with the box";

    // Choosing manual updates disables the interval list and its label.
    FView.SetChecked(C::rbAutomaticUpdate, false);
    FView.SetChecked(C::rbManualUpdate, true);
    FPage.rbManualUpdateClick();
    EXPECT_FALSE(FView.Enabled(C::cbInterval));
    EXPECT_FALSE(FView.Enabled(C::lblInterval));
}

TEST_F(SettingsPage, OnlyAConnectionChangeMakesTheNextCheckDue) {
    struct TCase {
        const char* Name;
        std::function<void(TTestSettingsView&)> Edit;
        bool Resets;
    };
    // The cases split the saved fields: interval, log level or no change keep the last check time,
    // while proxy password, server address or proxy port reset it to 0.
    const std::vector<TCase> cases = {
        {"interval", [](TTestSettingsView& v) { v.SetItemIndex(C::cbInterval, 0); }, false},
        {"log level", [](TTestSettingsView& v) { v.SetItemIndex(C::cbLogLevel, 3); }, false},
        {"nothing", [](TTestSettingsView&) {}, false},
        {"proxy password", [](TTestSettingsView& v) { v.SetText(C::edtProxyPassword, "PP"); }, true},
        {"server",
         [](TTestSettingsView& v) { v.SetText(C::edtUpdateServerURL, "http://other.invalid/u.xml"); }, true},
        {"port", [](TTestSettingsView& v) { v.SetText(C::edtProxyPort, "8080"); }, true},
    };
    // Each round restores the check time in memory and store and reloads the page, so one case's
    // reset cannot leak into the next; saved edits stay in Config, which the checks after the loop
    // rely on.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Config().lastupdatecheck = TDateTime{45000.5};
        TUReg().WriteDateTime("", "lastupdatecheck", Config().lastupdatecheck);
        FPage.InitPage();
        c.Edit(FView);
        FPage.OnButtonSaveClick();
        EXPECT_EQ(StoredLastCheck() == 0.0, c.Resets);
        EXPECT_EQ(Config().lastupdatecheck.Value() == 0.0, c.Resets);
    }
    // Values saved in earlier rounds persist: log-level index 3 became level 3, and interval index
    // 0 was stored as 0.
    EXPECT_EQ(Config().loglevel, 3);
    EXPECT_EQ(TUReg().ReadInteger("", "updatecheckinterval"), 0);
    EXPECT_EQ(Config().updateproxyport, 8080);
}

TEST_F(SettingsPage, APortThatIsNoNumberIsSavedAsZeroAndShownEmpty) {
    // Letters, empty text, a leading space and a number too big for an int all save as port 0, and
    // InitPage then shows 0 as an empty field.
    for (const char* text : {"80a", "", " 80", "99999999999"}) {
        FView.SetText(C::edtProxyPort, text);
        FPage.OnButtonSaveClick();
        EXPECT_EQ(Config().updateproxyport, 0) << text;
        FPage.InitPage();
        EXPECT_EQ(FView.Text(C::edtProxyPort), "") << text;
    }
}

TEST_F(SettingsPage, AFixedServerIsMaskedAndSavedUnchanged) {
    // With uinteract off the server field is masked and disabled along with its label; Save writes
    // the configured address back unchanged, so the last check time is not reset.
    Config().uinteract = false;
    FPage.InitPage();
    EXPECT_TRUE(FView.Masked.contains(C::edtUpdateServerURL));
    EXPECT_FALSE(FView.Enabled(C::edtUpdateServerURL));
    EXPECT_FALSE(FView.Enabled(C::lblUpdateServerURL));
    FPage.OnButtonSaveClick();
    EXPECT_EQ(TUReg().ReadString("", "updateserverurl"), "http://updates.example.invalid/update.xml");
    EXPECT_NE(StoredLastCheck(), 0.0);
}

TEST_F(SettingsPage, DocstoreValuesAreSavedOnlyWithAUserName) {
    // First round, with an empty user name: Save leaves the Docstore settings alone and the new
    // server text is dropped; second round, once a user name is typed, server, drive, startup flag
    // and user name are all saved.
    Config().docstore = {"\\\\old\\docstore", "", "", "E:", false, false};
    FPage.InitPage();
    FView.SetText(C::edtDocServer, "\\\\new\\docstore");
    FPage.OnButtonSaveClick();
    EXPECT_EQ(Config().docstore.server, "\\\\old\\docstore");

    FPage.InitPage();
    FView.SetText(C::edtDocServer, "\\\\new\\docstore");
    FView.SetText(C::edtDocUsername, "anna");
    FView.SetText(C::cbDocDrives, "Q:");
    FView.SetChecked(C::cbDocStartup, true);
    FPage.OnButtonSaveClick();
    EXPECT_EQ(Config().docstore.server, "\\\\new\\docstore");
    EXPECT_EQ(Config().docstore.driveletter, "Q:");
    EXPECT_TRUE(Config().docstore.startup);
    EXPECT_EQ(TUReg().ReadString("DOCSTORE", "username"), "anna");
}

TEST_F(SettingsPage, SaveAndCancelReturnWhereThePageWasOpenedFrom) {
    // Cancel hides the page; Save with the return flag set switches to the updates page instead of
    // hiding, and clears the flag.
    FPage.OnButtonCancelClick();
    EXPECT_EQ(FHost.Hides, 1);

    ReturnToUpdatesPage() = true;
    FPage.OnButtonSaveClick();
    EXPECT_EQ(FHost.Hides, 1);
    EXPECT_EQ(FHost.Active, PageUpdates) << "back to the update list";
    EXPECT_FALSE(ReturnToUpdatesPage());
}

TEST_F(SettingsPage, SaveProbesTheNewServersAddressFamily) {
    // The probe answers 6; Save passes it the new server's host alone and sets PreferIPv6 from the
    // answer.
    FAddressProbe.Answer = 6;
    FView.SetText(C::edtUpdateServerURL, "http://v6only.example.invalid/update.xml");
    FPage.OnButtonSaveClick();
    EXPECT_THAT(FAddressProbe.Hosts, Contains("v6only.example.invalid"));
    EXPECT_TRUE(PreferIPv6);
}

TEST_F(SettingsPage, SkippedUpdatesAreCountedAndRestoredAtOnce) {
    // The restore label has three texts, for none, one, and several with their count;
    // OnBlacklistChanged refreshes it after skips.
    EXPECT_EQ(FView.Text(C::LinkLabelRestore), "There are no skipped updates to restore at the moment.");
    SkipUpdate("{11111111-2222-3333-4444-555555555555}", "1.0");
    FPage.OnBlacklistChanged();
    EXPECT_EQ(FView.Text(C::LinkLabelRestore),
              "You have skipped one update that is not shown anymore. <link>Click "
              "here to restore it now...</link>");
    SkipUpdate("{22222222-2222-3333-4444-555555555555}", "1.0");
    SkipUpdate("{33333333-2222-3333-4444-555555555555}", "1.0");
    FPage.OnBlacklistChanged();
    EXPECT_EQ(FView.Text(C::LinkLabelRestore),
              "You have skipped 3 updates that are not shown anymore. <link>Click "
              "here to restore them now...</link>");

    // Restoring all three reports the count in an information box and resets the label; a second
    // click finds nothing and says so in a second box.
    FPage.LinkLabelRestoreLinkClick();
    ASSERT_EQ(FBoxes.Shown.size(), 1u);
    EXPECT_EQ(FBoxes.Shown[0].Text, "3 updates have been restored successfully.");
    EXPECT_EQ(FBoxes.Shown[0].Caption, "Information");
    EXPECT_EQ(FView.Text(C::LinkLabelRestore), "There are no skipped updates to restore at the moment.");
    FPage.LinkLabelRestoreLinkClick();
    EXPECT_EQ(FBoxes.Shown[1].Text, "No Updates have been restored.");
}

TEST_F(SettingsPage, TheLogLinkShowsItsPathAndOpensTheLog) {
    // The log link stays disabled until the file exists and a later InitPage picks it up; its
    // target is the file's path, and a click logs that path and no error.
    EXPECT_FALSE(FView.Enabled(C::LinkLabelViewLog)) << "no log file yet";
    test::WriteFileText(AppPaths().LogFilePath, "log");
    FPage.InitPage();
    EXPECT_TRUE(FView.Enabled(C::LinkLabelViewLog));
    EXPECT_EQ(FView.LinkTargets[C::LinkLabelViewLog], std::vector<std::string>{AppPaths().LogFilePath});
    FPage.LinkLabelViewLogLinkClick();
    EXPECT_THAT(FLog.Lines("INFO"), Contains("Displaying " + AppPaths().LogFilePath));
    EXPECT_TRUE(FLog.Lines("ERROR").empty());
}

TEST_F(SettingsPage, NoDocstoreTabOnOldSystems) {
    // Below major version 6 the Docstore tab is hidden.
    Config().osmajorversion = 5;
    FPage.InitPage();
    EXPECT_FALSE(FView.Visible(C::tsDocstore));
}

TEST_F(SettingsPage, TheMissingServerPromptLeadsToTheAddressField) {
    // The page switches to the server tab before focusing the address field on it.
    FPage.FocusUpdateServerURL();
    EXPECT_EQ(FView.ActiveTab, C::tsUpdateServer);
    EXPECT_EQ(FView.Focus, C::edtUpdateServerURL);
}
