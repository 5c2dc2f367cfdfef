/*
 * Drives the startup sequence against a recording host, so each test can compare the exact order
 * of window steps and then check what the start did to the settings store, the installer log and
 * the shown message boxes. The fixture points the app paths at the executable's folder and the
 * profile's data home, creates the download folder, and writes the product name to both the store
 * and the loaded configuration, which fixes the title and about steps. Run builds a fresh host and
 * sequence on each call, so repeated runs in one test see only their own steps. The store, the log
 * file and the shown boxes carry over between those runs. Expected lists are built from the shared
 * prefix with Plus and Complete.
 */
#include "core/uConfig.h"
#include "core/uPaths.h"
#include "core/uStartupSequence.h"
#include "core/uTranslate.h"
#include "core/uUReg.h"

#include "support/TStartupFixture.h"

#include <filesystem>

using namespace cv;
namespace fs = std::filesystem;

namespace {

// Records the window side of every step as one word.
class TRecordingHost : public IStartupHost {
public:
    // Each override appends one fixed word, with its argument added where it has one, so a whole
    // start compares as a single vector; for example, ReopenPage(2) records "page 2".
    void TranslateWindow() override { Steps.push_back("translate"); }
    void SetProductTitle(const std::string& title) override { Steps.push_back("title " + title); }
    void SetAboutCaption(const std::string& caption) override { Steps.push_back("about " + caption); }
    void ApplyTheme() override { Steps.push_back("theme"); }
    void CreateUpdateSearch() override { Steps.push_back("search"); }
    void SetAutoUpdateMark(bool checked) override { Steps.push_back(checked ? "auto on" : "auto off"); }
    void InitFrames() override { Steps.push_back("frames"); }
    void ShowCachedUpdates() override { Steps.push_back("cached"); }
    void ReopenPage(int page) override { Steps.push_back("page " + std::to_string(page)); }
    void RefreshTray() override { Steps.push_back("tray"); }
    void Show() override { Steps.push_back("show"); }
    void CheckNow() override { Steps.push_back("check now"); }
    void FocusUpdateServerURL() override { Steps.push_back("focus server"); }
    void RestoreDocstore() override { Steps.push_back("docstore"); }

    // Filled in call order during one Run; Run returns it once the sequence has finished.
    std::vector<std::string> Steps;
};

using TSteps = std::vector<std::string>;

// The steps every start records before any command-line action: window setup, the product name in
// the title and in the '&'-marked about caption, the auto-update mark set on, and page 0 reopened.
const TSteps CommonSteps = {"translate",
                            "title Calvarin Updater",
                            "about &About Calvarin Updater",
                            "theme",
                            "search",
                            "auto on",
                            "frames",
                            "cached",
                            "page 0",
                            "tray"};

// Takes the first list by value so the caller's list is left untouched; for example, Plus({"a"},
// {"b"}) gives {"a", "b"}.
TSteps Plus(TSteps steps, const TSteps& more) {
    steps.insert(steps.end(), more.begin(), more.end());
    return steps;
}

// A start that runs to its end: the command line's steps, then the Docstore's restore.
TSteps Complete(const TSteps& commandLine) {
    // Common steps first, then the command line's steps, then the docstore restore; Complete({})
    // is a start with no command-line action.
    return Plus(Plus(CommonSteps, commandLine), {"docstore"});
}

// The first-run notice ends the sequence on the settings page's address field.
const TSteps Notice = Plus(CommonSteps, {"page 2", "show", "focus server"});

class StartupSequence : public test::TStartupFixture {
protected:
    // The base SetUp runs first because the paths below read its system and profile fakes.
    void SetUp() override {
        TStartupFixture::SetUp();
        InitAppPaths(fs::path(FSystem.ExecutablePath()).parent_path().string(), FProfile.DataHome().string());
        // The download folder exists before the sequence runs, so no start in these tests depends
        // on creating it.
        fs::create_directories(AppPaths().DownloadFolder);
        TUReg().WriteString("", "productname", "Calvarin Updater");
        Config().productname = "Calvarin Updater";
    }
    // The server address as the store and the loaded configuration hold it.
    void SetServerUrl(const std::string& url) {
        TUReg().WriteString("", "updateserverurl", url);
        Config().updateserverurl = url;
    }
    // A new host per call keeps the steps of earlier runs out of the result.
    TSteps Run(const std::vector<std::string>& arguments) {
        TRecordingHost host;
        TStartupSequence sequence(host, arguments);
        sequence.Run();
        return host.Steps;
    }
};

} // namespace

// A start that runs to its end deletes the previous installer log, and "--now" adds the check step
// just before the docstore restore.
TEST_F(StartupSequence, StepsRunInOrder) {
    test::WriteFileText(AppPaths().InstallerLogPath, "previous installation");
    EXPECT_EQ(Run({"--now"}), Complete({"check now"}));
    EXPECT_FALSE(fs::exists(AppPaths().InstallerLogPath));
    EXPECT_TRUE(FBoxes.Shown.empty());
}

// Only exact spellings count: no dash, one dash or two, long or short. Upper case, a slash, "--c",
// or an unknown or empty first argument give no action. With "-now" first, a later "-c" is
// ignored, so the cases show the first argument alone deciding.
TEST_F(StartupSequence, CommandLineTable) {
    struct Case {
        std::vector<std::string> arguments;
        TSteps actions;
    };
    const TSteps configure = {"page 2", "show"};
    const TSteps now = {"check now"};
    for (const Case& c : {
             Case{{}, {}},
             Case{{"-c"}, configure},
             Case{{"-configure"}, configure},
             Case{{"--configure"}, configure},
             Case{{"configure"}, configure},
             Case{{"-n"}, now},
             Case{{"-now"}, now},
             Case{{"--now"}, now},
             Case{{"now"}, now},
             Case{{"-now", "-c"}, now},
             Case{{"-C"}, {}},
             Case{{"/c"}, {}},
             Case{{"-NOW"}, {}},
             Case{{"--c"}, {}},
             Case{{"unknown", "-now"}, {}},
             Case{{"", "-c"}, {}},
             // Answered by the program before the window exists; the sequence does nothing for them.
             Case{{"--help"}, {}},
             Case{{"--version"}, {}},
         }) {
        // The streamed first argument names the failing case.
        EXPECT_EQ(Run(c.arguments), Complete(c.actions)) << (c.arguments.empty() ? "(none)" : c.arguments[0]);
    }
}

// Only the exact "--help" and "--version" are known, and a later "-c" does not change the answer;
// other casings and short or slash forms give None.
TEST_F(StartupSequence, OnlyTheExactHelpAndVersionArgumentsAreKnown) {
    EXPECT_EQ(ParseCommandLine({"--help"}), TCommand::Help);
    EXPECT_EQ(ParseCommandLine({"--version", "-c"}), TCommand::Version);
    for (const std::string other : {"--HELP", "-help", "-h", "/?", "--version=1", "-v"})
        EXPECT_EQ(ParseCommandLine({other}), TCommand::None) << other;
}

// The notice is due only for the lower-case bare scheme prefix while icheck is unset. A set
// icheck, other casing, a trailing space, an empty address or a full address give no notice.
TEST_F(StartupSequence, FirstRunNoticeTable) {
    struct Case {
        std::string url;
        bool icheck;
        bool notice;
    };
    for (const Case& c :
         {Case{"http://", false, true}, Case{"http://", true, false}, Case{"HTTP://", false, false},
          Case{"Http://", false, false}, Case{"", false, false}, Case{"http://updates.example", false, false},
          Case{"http:// ", false, false}}) {
        EXPECT_EQ(FirstRunNoticeDue(c.url, c.icheck), c.notice) << c.url << " " << c.icheck;
    }
}

// With the bare prefix as the server address, the first start shows one warning, sets icheck, and
// stops after focusing the address field; the installer log and the command line's check wait for
// the next start.
TEST_F(StartupSequence, FirstRunNoticeShowsOnceAndEndsTheSequence) {
    SetServerUrl("http://");
    test::WriteFileText(AppPaths().InstallerLogPath, "previous installation");

    EXPECT_EQ(Run({"-now"}), Notice);
    ASSERT_EQ(FBoxes.Shown.size(), 1u);
    EXPECT_EQ(FBoxes.Shown[0].Text, "No Update Server defined. Please check your configuration settings.");
    EXPECT_EQ(FBoxes.Shown[0].Caption, "Warning");
    EXPECT_EQ(FBoxes.Shown[0].Icon, TMsgIcon::Warning);
    EXPECT_EQ(FBoxes.Shown[0].Buttons, TMsgButtons::Ok);
    // Read raw from the registry so that both the stored type and the value are checked.
    const auto icheck = FRegistry->GetValue(THive::CurrentUser, TUReg::SectionPath(""), "icheck");
    ASSERT_TRUE(icheck);
    EXPECT_EQ(*icheck, TRegValue::Dword(1));
    EXPECT_TRUE(fs::exists(AppPaths().InstallerLogPath)); // the rest of the sequence waits for the next start

    // The second start: no notice, and the command line counts.
    EXPECT_EQ(Run({"-now"}), Complete({"check now"}));
    // Still one box: the stored icheck suppresses the notice, and this time the installer log is
    // deleted.
    EXPECT_EQ(FBoxes.Shown.size(), 1u);
    EXPECT_FALSE(fs::exists(AppPaths().InstallerLogPath));
}

// The German catalog comes from the build folder; translations are reset straight after the run so
// later tests see English.
TEST_F(StartupSequence, UserTextsAreTranslated) {
    InitTranslations(std::string(CV_BIN_DIR) + "/cvupdater", "de");
    SetServerUrl("http://");
    const TSteps steps = Run({});
    ResetTranslations();
    // Index 2 is the about step of CommonSteps.
    ASSERT_GE(steps.size(), 3u);
    EXPECT_EQ(steps[2], "about Ü&ber Calvarin Updater");
    ASSERT_EQ(FBoxes.Shown.size(), 1u);
    EXPECT_EQ(FBoxes.Shown[0].Text,
              "Es ist kein Update-Server festgelegt. Bitte überprüfen Sie Ihre Einstellungen.");
    EXPECT_EQ(FBoxes.Shown[0].Caption, "Warnung");
}

// One fixture serves the whole loop, so the final empty box list covers all three addresses; none
// of them writes icheck.
TEST_F(StartupSequence, NoNoticeForOtherAddresses) {
    for (const std::string url : {"HTTP://", "", "https://"}) {
        SetServerUrl(url);
        EXPECT_EQ(Run({"-c"}), Complete({"page 2", "show"})) << url;
        EXPECT_FALSE(TUReg().ValueExists("", "icheck")) << url;
    }
    EXPECT_TRUE(FBoxes.Shown.empty());
}

// Without an installer log the start still completes and shows no box.
TEST_F(StartupSequence, MissingInstallerLogIsNoError) {
    EXPECT_EQ(Run({}), Complete({}));
    EXPECT_TRUE(FBoxes.Shown.empty());
}

// The user name from the configuration overwrites the stored one. An empty name is stored as an
// empty string, not removed, which the raw read checks.
TEST_F(StartupSequence, QuitKeepsTheDocstoreUserName) {
    TUReg().WriteString("", "savedusername", "previous");
    Config().docstore.username = "anna";
    SaveUserNameAtQuit();
    EXPECT_EQ(TUReg().ReadString("", "savedusername"), "anna");
    Config().docstore.username.clear();
    SaveUserNameAtQuit();
    EXPECT_EQ(FRegistry->GetValue(THive::CurrentUser, TUReg::SectionPath(""), "savedusername"),
              TRegValue::String(""));
}
