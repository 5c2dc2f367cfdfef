// The Docstore tab: what it shows on systems that cannot map the Docstore, how it corrects a drive
// the system dropped, Connect and Disconnect with their store writes and errors, and the offer to set
// the web client's basic-authentication level (run with the real registry tool) with the restart.
#include "TDocstoreFixture.h"

#include "core/uUReg.h"
#include "docstore/uSettings.h"
#include "docstore/uWebClient.h"

#include <gmock/gmock.h>

using namespace cv;
using namespace cv::test;
using ::testing::Contains;
using C = TSettingsControl;

namespace {

// Path under THive::LocalMachine where SetBasicAuthLevel writes the web client's BasicAuthLevel.
const std::string WebClientKey = "SYSTEM\\CurrentControlSet\\services\\WebClient\\Parameters";

class DocstoreTab : public TDocstoreFixture {
protected:
    // Gives every test an update server address, both in memory and in the store's top section,
    // from which the tab proposes a Docstore address.
    void SetUp() override {
        TDocstoreFixture::SetUp();
        Config().updateserverurl = "https://groupware.example.invalid/update.xml";
        TUReg().WriteString("", "updateserverurl", Config().updateserverurl);
    }
    // Creates the WebClient parameters key and sets BasicAuthLevel as a DWORD. With level 2,
    // Connect maps at once; with level 1, or with no value, the offer to change the level comes
    // first.
    void SetBasicAuthLevel(std::uint32_t level) {
        FRegistry->CreateKey(THive::LocalMachine, WebClientKey);
        FRegistry->SetValue(THive::LocalMachine, WebClientKey, "BasicAuthLevel", TRegValue::Dword(level));
    }
    // Initializes the page, then fills a complete form asking for drive F: and for the drive to be
    // restored at startup.
    void FillForm() {
        FPage.InitPage();
        FView.SetText(C::edtDocServer, "\\\\groupware.example.invalid@ssl\\docstore");
        FView.SetText(C::edtDocUsername, "anna");
        FView.SetText(C::edtDocPassword, "s3cret");
        FView.SetText(C::cbDocDrives, "F:");
        FView.SetChecked(C::cbDocStartup, true);
    }
    // Reads a string from the store's DOCSTORE section, where the tab keeps its values.
    std::string Stored(const std::string& name) { return TUReg().ReadString("DOCSTORE", name); }

    TSettingsPage FPage{FView, FHost};
};

} // namespace

// On a system that is not 64-bit, the tab hides every Docstore control, widens the hint and shows
// the update link. It also clears the connected flag in memory.
TEST_F(DocstoreTab, UnusableSystemShowsOnlyTheHintAndTheUpdateLink) {
    FSystem.SixtyFourBit = false; // and the web-folder components were not found at start
    Config().docstore.connected = true;
    FPage.tsDocstoreShow();
    for (C control :
         {C::edtDocServer, C::btnDocConnect, C::btnDocDisconnect, C::gbServer, C::gbCredentials, C::gbDrive})
        EXPECT_FALSE(FView.Visible(control));
    EXPECT_TRUE(FView.Visible(C::llWebFolderUpdate));
    EXPECT_EQ(FView.Widths[C::lblDocstoreHint], 400);
    EXPECT_EQ(FView.Text(C::lblDocstoreHint),
              "For using Docstore functionality it is necessary to install Microsoft "
              "KB907306 update and reboot the Updater. You can download it here:");
    EXPECT_FALSE(Config().docstore.connected);
}

// Connected in memory, with G: still mapped to the stored server: the form stays locked and focus
// goes to Disconnect.
TEST_F(DocstoreTab, ConnectedDriveThatIsStillMappedOffersDisconnect) {
    Config().docstore = {"\\\\h\\docstore", "anna", "pw", "G:", true, true};
    FDrives.Mapped["G:"] = "\\\\h\\docstore";
    FPage.InitPage();
    FPage.tsDocstoreShow();
    EXPECT_EQ(FView.Focus, C::btnDocDisconnect);
    EXPECT_TRUE(FView.Enabled(C::btnDocDisconnect));
    EXPECT_FALSE(FView.Enabled(C::edtDocServer));
}

// Config says connected but G: is not mapped. The tab clears the flag in memory only and unlocks
// the form, still filled with the stored values.
TEST_F(DocstoreTab, ADriveTheSystemDroppedIsOfferedForConnectingAgain) {
    Config().docstore = {"\\\\h\\docstore", "anna", "pw", "G:", true, true};
    TUReg().WriteBool("DOCSTORE", "connected", true);
    FPage.InitPage();
    FPage.tsDocstoreShow();
    EXPECT_FALSE(Config().docstore.connected);
    EXPECT_TRUE(TUReg().ReadBool("DOCSTORE", "connected")) << "the store keeps its value until the next save";
    EXPECT_TRUE(FView.Enabled(C::edtDocServer));
    EXPECT_TRUE(FView.Enabled(C::btnDocConnect));
    EXPECT_FALSE(FView.Enabled(C::btnDocDisconnect));
    EXPECT_EQ(FView.Text(C::cbDocDrives), "G:");
    EXPECT_EQ(FView.Text(C::edtDocUsername), "anna");
}

// With no server stored, the address is built from the update server's host plus @ssl\docstore and
// is put into the field and memory. An address already in the field is kept on the next show.
TEST_F(DocstoreTab, AnAddressIsProposedFromTheUpdateServerWhenNoneIsStored) {
    FPage.InitPage();
    FPage.tsDocstoreShow();
    EXPECT_EQ(FView.Focus, C::edtDocServer);
    EXPECT_EQ(FView.Text(C::edtDocServer), "\\\\groupware.example.invalid@ssl\\docstore");
    EXPECT_EQ(Config().docstore.server, "\\\\groupware.example.invalid@ssl\\docstore");
    EXPECT_FALSE(TUReg().ValueExists("DOCSTORE", "server")) << "nothing is written here";

    TUReg().WriteString("DOCSTORE", "server", "\\\\mine\\docstore");
    FView.SetText(C::edtDocServer, "\\\\mine\\docstore");
    FPage.tsDocstoreShow();
    EXPECT_EQ(FView.Text(C::edtDocServer), "\\\\mine\\docstore");
}

// Level 2 is already set, so Connect maps the drive without any offer, stores every field of the
// tab and locks the form.
TEST_F(DocstoreTab, ConnectMapsTheDriveAndStoresTheTabsValues) {
    SetBasicAuthLevel(2);
    FillForm();
    FPage.btnDocConnectClick();

    ASSERT_EQ(FDrives.Connects.size(), 1u);
    EXPECT_EQ(FDrives.Connects[0].Drive, "F:");
    EXPECT_EQ(FDrives.Connects[0].Password, "s3cret");
    EXPECT_THAT(
        FLog.Lines("INFO"),
        Contains("Connected to Docstore. Drive: F: Server: \\\\groupware.example.invalid@ssl\\docstore"));
    EXPECT_TRUE(Config().docstore.connected);
    EXPECT_FALSE(FView.Enabled(C::edtDocServer));
    EXPECT_FALSE(FView.Enabled(C::cbDocStartup));
    EXPECT_TRUE(FView.Enabled(C::btnDocDisconnect));
    EXPECT_EQ(Stored("server"), "\\\\groupware.example.invalid@ssl\\docstore");
    EXPECT_EQ(Stored("password"), "s3cret");
    EXPECT_EQ(Stored("driveletter"), "F:");
    EXPECT_TRUE(TUReg().ReadBool("DOCSTORE", "startup"));
    EXPECT_TRUE(TUReg().ReadBool("DOCSTORE", "connected"));
    const auto raw = FRegistry->GetValue(THive::CurrentUser, TUReg::SectionPath("DOCSTORE"), "password");
    ASSERT_TRUE(raw.has_value());
    // The stored password must differ from the typed one, and the log must never contain the typed
    // password.
    EXPECT_NE(raw->AsString(), "s3cret") << "stored scrambled";
    EXPECT_EQ(FLog.Text().find("s3cret"), std::string::npos);

    // Disconnect uses the drive in memory, names the one shown, and keeps the rest stored.
    FView.SetText(C::cbDocDrives, "F:");
    FPage.btnDocDisconnectClick();
    EXPECT_EQ(FDrives.Disconnects, std::vector<std::string>{"F:"});
    EXPECT_THAT(FLog.Lines("INFO"), Contains("Disconnected from Docstore. Drive: F:"));
    EXPECT_FALSE(Config().docstore.connected);
    EXPECT_FALSE(TUReg().ReadBool("DOCSTORE", "connected"));
    EXPECT_TRUE(TUReg().ReadBool("DOCSTORE", "startup")) << "a later start restores the drive again";
    EXPECT_TRUE(FView.Enabled(C::btnDocConnect));
    EXPECT_EQ(FView.Text(C::cbDocDrives), "F:");
}

TEST_F(DocstoreTab, MappingErrorsAreLoggedAndShownAndChangeNothing) {
    SetBasicAuthLevel(2);
    FillForm();
    // The fake drive mapper answers 1326, so Connect fails. The error is logged and shown, the
    // flag stays clear and nothing is stored.
    FDrives.ConnectAnswer = 1326;
    FPage.btnDocConnectClick();
    EXPECT_THAT(FLog.Lines("ERROR"),
                Contains("Error connecting to Docstore. Drive: F: Server: "
                         "\\\\groupware.example.invalid@ssl\\docstore | ERROR: message 1326"));
    ASSERT_EQ(FBoxes.Shown.size(), 1u);
    EXPECT_EQ(FBoxes.Shown[0].Text, "An error occured while connecting to Docstore:\r\nmessage 1326");
    EXPECT_EQ(FBoxes.Shown[0].Icon, TMsgIcon::Error);
    EXPECT_FALSE(Config().docstore.connected);
    EXPECT_TRUE(FView.Enabled(C::btnDocConnect));
    EXPECT_FALSE(TUReg().ValueExists("DOCSTORE", "server"));

    // Forces a connected state so that Disconnect runs; when that fails, the flag stays set.
    Config().docstore.connected = true;
    Config().docstore.driveletter = "F:";
    FDrives.DisconnectAnswer = 2404;
    FPage.btnDocDisconnectClick();
    EXPECT_THAT(FLog.Lines("ERROR"),
                Contains("Error disconnecting from Docstore. Drive: F: | ERROR: message 2404"));
    EXPECT_EQ(FBoxes.Shown[1].Text, "An error occured while disconnecting from Docstore:\r\nmessage 2404");
    EXPECT_TRUE(Config().docstore.connected);
}

TEST_F(DocstoreTab, DecliningTheBasicAuthenticationOfferConnectsNothing) {
    // Level 1 brings up the offer. Declining it logs one error, maps nothing and shows no message
    // box.
    SetBasicAuthLevel(1);
    FillForm();
    FView.OfferAnswer = false;
    FPage.btnDocConnectClick();
    EXPECT_EQ(FView.Offers, 1);
    EXPECT_TRUE(FDrives.Connects.empty());
    EXPECT_EQ(FLog.Lines("ERROR"), std::vector<std::string>{"User does not want to change BasicAuthLevel"});
    EXPECT_TRUE(FBoxes.Shown.empty());
}

TEST_F(DocstoreTab, AcceptedOfferSetsTheLevelStoresTheTabAndAsksToRestart) {
    // No level is stored at all. Accepting runs the real registry tool to set level 2 and stores
    // the tab's values without changing memory. It then asks to restart instead of mapping the
    // drive.
    FillForm();
    FView.OfferAnswer = true;
    FBoxes.SetNextAnswer(TMsgResult::No);
    FPage.btnDocConnectClick();

    EXPECT_TRUE(BasicAuthLevelIs2()) << "the registry tool ran (with the rights it was given)";
    EXPECT_TRUE(FDrives.Connects.empty());
    EXPECT_EQ(Stored("username"), "anna");
    EXPECT_EQ(Stored("driveletter"), "F:");
    EXPECT_TRUE(TUReg().ReadBool("DOCSTORE", "startup"));
    EXPECT_FALSE(Config().docstore.connected);
    EXPECT_TRUE(Config().docstore.username.empty()) << "memory is not changed";
    ASSERT_EQ(FBoxes.Shown.size(), 1u);
    EXPECT_EQ(FBoxes.Shown[0].Buttons, TMsgButtons::YesNo);
    EXPECT_FALSE(RebootRequested()) << "No leaves the machine running";

    // Yes restarts.
    FRegistry->DeleteValue(THive::LocalMachine, WebClientKey, "BasicAuthLevel");
    // Deleting the value brings the offer back, so a second Connect reaches the restart question
    // again.
    FBoxes.SetNextAnswer(TMsgResult::Yes);
    FPage.btnDocConnectClick();
    EXPECT_TRUE(RebootRequested());
}

TEST_F(DocstoreTab, AFailedLevelChangeAsksNoRestart) {
    FillForm();
    FView.OfferAnswer = true;
    // A shell whose elevator path does not exist makes the registry tool fail.
    TLinuxShell noElevation({.Elevator = "/nonexistent/pkexec"});
    Services().Shell = &noElevation;
    FPage.btnDocConnectClick();
    // Puts the fixture's shell back right after the click, because noElevation is destroyed when
    // the test ends.
    Services().Shell = &FShell;
    EXPECT_THAT(FLog.Lines("ERROR"), Contains("Error setting BasicAuthLevel = 2"));
    EXPECT_TRUE(FBoxes.Shown.empty());
    // The failed change stops Connect before any restart question and before the tab's values are
    // stored.
    EXPECT_FALSE(TUReg().ValueExists("DOCSTORE", "username"));
}

// Opening the link must log no error, and the download address it uses must not be empty.
TEST_F(DocstoreTab, TheWebFolderLinkOpensTheDownloadPage) {
    FPage.llWebFolderUpdateClick();
    EXPECT_TRUE(FLog.Lines("ERROR").empty());
    EXPECT_FALSE(WebFolderUpdateURL().empty());
}
