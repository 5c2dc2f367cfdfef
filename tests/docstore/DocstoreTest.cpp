// The Docstore's network path, whether the system can map it, and the restore at start-up.
#include "TDocstoreFixture.h"

#include "core/uUReg.h"
#include "docstore/uDocstore.h"

#include <gmock/gmock.h>

using namespace cv;
using namespace cv::test;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Fixture for the Docstore tests: each test starts from the base fixture's system at major version
// 6, a secure update-server address and restore-at-startup turned on, so each test changes only
// what it examines.
class Docstore : public TDocstoreFixture {
protected:
    // The base SetUp runs first; it sets the major version to 6 and wires the services, and the
    // values below then override the configuration for these tests.
    void SetUp() override {
        TDocstoreFixture::SetUp();
        Config().updateserverurl = "https://groupware.example.invalid:8443/updates/update.xml";
        Config().docstore.startup = true;
    }
    // Reads a value back from the DOCSTORE section, where a successful restore records what it
    // used; ReadString gives the password back as it was written.
    std::string Stored(const std::string& name) { return TUReg().ReadString("DOCSTORE", name); }
};

} // namespace

TEST_F(Docstore, NetworkPathComesFromTheUpdateServersHostAlone) {
    // Each case pairs an update-server address with the expected UNC path: port, path, query and
    // user info are dropped, an https scheme in any letter case adds the @ssl suffix, and any
    // other scheme gives the plain host path.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"https://groupware.example:8443/path/update.xml?x=1", "\\\\groupware.example@ssl\\docstore"},
        {"HTTPS://groupware.example/update.xml", "\\\\groupware.example@ssl\\docstore"},
        {"http://user:pw@groupware.example:8080/update.xml", "\\\\groupware.example\\docstore"},
        {"ftp://files.example/update.xml", "\\\\files.example\\docstore"},
    };
    // The conversion rewrites its argument in place and returns success; the address is streamed
    // so that a failing case names itself.
    for (const auto& [address, path] : cases) {
        std::string text = address;
        EXPECT_TRUE(GetDocstoreURLfromServerURL(text)) << address;
        EXPECT_EQ(text, path) << address;
    }
    // Text with no host makes the conversion fail and leaves the argument exactly as it was.
    std::string broken = "::no address::";
    EXPECT_FALSE(GetDocstoreURLfromServerURL(broken));
    EXPECT_EQ(broken, "::no address::");
}

TEST_F(Docstore, UsableOnNewerSystemsAndOnSixWithSixtyFourBitsOrTheWebFolderComponents) {
    // The cases cover the version split: below 6 is never usable, 6 needs 64 bits because the
    // web-folder check counts as failed here, and 7 is usable even on 32 bits.
    struct TCase {
        int Major;
        bool SixtyFourBit;
        bool Usable;
    };
    // The web-folder check did not run in this process: it counts as failed.
    for (const TCase& c :
         {TCase{5, true, false}, TCase{6, true, true}, TCase{6, false, false}, TCase{7, false, true}}) {
        // Each case sets both inputs before the call, so no case depends on the one before it.
        Config().osmajorversion = c.Major;
        FSystem.SixtyFourBit = c.SixtyFourBit;
        EXPECT_EQ(DocstoreUsable(), c.Usable) << c.Major << (c.SixtyFourBit ? " 64-bit" : " 32-bit");
    }
}

TEST_F(Docstore, RestoreMapsWithCachedCredentialsAndStoresWhatItUsed) {
    // Credentials cached under the session key formed from the update server's scheme and host;
    // restore reads them and does not ask.
    TUReg().WriteString("SESSIONS\\https://groupware.example.invalid", "username", "anna");
    TUReg().WriteString("SESSIONS\\https://groupware.example.invalid", "password", "s3cret");

    RestoreDocstoreAtStartup();

    // Exactly one connect: cached credentials mean no prompt and no second try.
    ASSERT_EQ(FDrives.Connects.size(), 1u);
    const TConnectCall& call = FDrives.Connects[0];
    EXPECT_EQ(call.Drive, "D:") << "the first free letter";
    EXPECT_EQ(call.Path, "\\\\groupware.example.invalid@ssl\\docstore");
    EXPECT_EQ(call.UserName, "anna");
    EXPECT_EQ(call.Password, "s3cret") << "the cached password, unscrambled";
    EXPECT_TRUE(FPrompt.Asked.empty());
    EXPECT_TRUE(Config().docstore.connected);
    EXPECT_THAT(FLog.Lines("INFO"), Contains("Docstore connected at CVUpdater startup. Drive: D: Server: "
                                             "\\\\groupware.example.invalid@ssl\\docstore"));
    // After success the server, user name, password, drive letter and connected flag are all
    // persisted under DOCSTORE.
    EXPECT_EQ(Stored("server"), "\\\\groupware.example.invalid@ssl\\docstore");
    EXPECT_EQ(Stored("username"), "anna");
    EXPECT_EQ(Stored("password"), "s3cret");
    EXPECT_EQ(Stored("driveletter"), "D:");
    EXPECT_TRUE(TUReg().ReadBool("DOCSTORE", "connected"));
    EXPECT_EQ(FLog.Text().find("s3cret"), std::string::npos) << "the password never reaches the log";
}

// A drive already mapped to the configured server counts as connected: there is no connect and no
// prompt, and the log gets a single info line.
TEST_F(Docstore, RestoreOfAStillMappedDriveOnlySaysSo) {
    Config().docstore.driveletter = "K:";
    Config().docstore.server = "\\\\h\\docstore";
    FDrives.Mapped["K:"] = "\\\\h\\docstore";

    RestoreDocstoreAtStartup();

    EXPECT_TRUE(FDrives.Connects.empty());
    EXPECT_TRUE(FPrompt.Asked.empty());
    EXPECT_EQ(FLog.Lines(), std::vector<std::string>{"[INFO] Docstore is still connected at drive K: Server: "
                                                     "\\\\h\\docstore"});
}

TEST_F(Docstore, RestoreWithoutCredentialsAsksOnceAndACancelMapsNothing) {
    // With no cached or configured credentials the prompt is shown once; cancelling it skips the
    // connect and any message box, and the only trace is one error line about saving credentials.
    FPrompt.AnswerCancel();

    RestoreDocstoreAtStartup();

    ASSERT_EQ(FPrompt.Asked.size(), 1u);
    EXPECT_EQ(FPrompt.Asked[0].Message, "Docstore requires authentication. Please provide your credentials.");
    EXPECT_TRUE(FDrives.Connects.empty());
    EXPECT_TRUE(FBoxes.Shown.empty());
    const auto errors = FLog.Lines("ERROR");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_THAT(errors[0],
                HasSubstr("Error saving credentials for Docstore: \\\\groupware.example.invalid@ssl\\docstore"
                          " | ERROR: "));
}

TEST_F(Docstore, RestoreWithRememberedAnswerStoresItForTheDocstoreAndTheServer) {
    Config().docstore.username = "anna";
    // The prompt is pre-filled from the configured user name; OK with remember set stores the
    // typed password under the server's session key and under DOCSTORE alike.
    FPrompt.AnswerOk("anna", "typed", true);

    RestoreDocstoreAtStartup();

    ASSERT_EQ(FPrompt.Asked.size(), 1u);
    EXPECT_EQ(FPrompt.Asked[0].UserName, "anna");
    ASSERT_EQ(FDrives.Connects.size(), 1u);
    EXPECT_EQ(FDrives.Connects[0].Password, "typed");
    EXPECT_EQ(TUReg().ReadString("SESSIONS\\https://groupware.example.invalid", "password"), "typed");
    EXPECT_EQ(Stored("password"), "typed");
}

TEST_F(Docstore, FailedRestoreReportsTheCodesMessageAndKeepsTheSettings) {
    Config().docstore.username = "anna";
    Config().docstore.password = "pw";
    Config().docstore.driveletter = "M:";
    // Connect answer 86 makes the connect fail; the text reported for that code goes to one error
    // line and one box, and the connected flag stays false in memory and is never written to the
    // store.
    FDrives.ConnectAnswer = 86;

    RestoreDocstoreAtStartup();

    EXPECT_THAT(FLog.Lines("ERROR"),
                Contains("Error connecting to Docstore at startup. Drive: M: Server: "
                         "\\\\groupware.example.invalid@ssl\\docstore | ERROR: message 86"));
    ASSERT_EQ(FBoxes.Shown.size(), 1u);
    EXPECT_EQ(FBoxes.Shown[0].Text, "An error occured while connecting to Docstore:\r\nmessage 86");
    EXPECT_EQ(FBoxes.Shown[0].Caption, "Error");
    EXPECT_FALSE(Config().docstore.connected);
    EXPECT_FALSE(TUReg().ValueExists("DOCSTORE", "connected"));
}

// The two calls test each gate on its own: startup off, then startup on with a system below 6;
// neither connects nor logs.
TEST_F(Docstore, RestoreRunsOnlyWhenAskedForAndUsable) {
    Config().docstore.startup = false;
    RestoreDocstoreAtStartup();
    Config().docstore.startup = true;
    Config().osmajorversion = 5;
    RestoreDocstoreAtStartup();
    EXPECT_TRUE(FDrives.Connects.empty());
    EXPECT_TRUE(FLog.Lines().empty());
}

// An empty update-server address fails the conversion, which is logged with the FormCreate tag;
// restore stops before the credentials step, so no credentials error follows.
TEST_F(Docstore, RestoreWithoutAnyAddressLogsTheConversionFailure) {
    Config().updateserverurl.clear();
    RestoreDocstoreAtStartup();
    EXPECT_THAT(FLog.Lines("ERROR"),
                Contains("Could not generate Docstore URL from Updateserver (FormCreate)"));
    EXPECT_TRUE(FDrives.Connects.empty());
    EXPECT_THAT(FLog.Lines("ERROR"), Not(Contains(HasSubstr("Error saving credentials"))));
}
