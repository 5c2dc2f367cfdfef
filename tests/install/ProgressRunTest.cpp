// The installation run end to end: packages built with wixl served by a loopback HTTP server,
// downloaded by real workers, checked, installed by the real cvmsiexec into the test's profile and
// verified through the installer records; the page and the window are plain records.
#include "TTestProgressView.h"

#include "core/uConfig.h"
#include "core/uUReg.h"
#include "core/uUpgradeCodes.h"
#include "discovery/uMSIInfo.h"
#include "discovery/uXMLProducts.h"
#include "install/uProgress.h"
#include "install/uUtils.h"
#include "platform/linux/TLinuxShell.h"
#include "support/MsiPackages.h"
#include "support/THttpTestServer.h"
#include "support/TRecordingHost.h"
#include "support/TSearchFixture.h"
#include "support/TTestMessageBox.h"
#include "transfer/uDownSettings.h"
#include "transfer/uDownThread.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <thread>

namespace cv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// One Product element of the served document.
struct TOffer {
    std::string Name;
    std::string UpgradeCode;
    std::string Version;
    // When empty, the URL element is left empty, and the run reports that as "Download thread not
    // assigned", as the second test expects.
    std::string Path; // on the test server; empty: no URL
    // Compared with the downloaded file's digest. When empty, the run shows no "Verifying
    // download" step, as the first test expects for its second update.
    std::string MD5;
    // Passed on to the installer: with "/qn", the log is expected to hold the download folder, the
    // file name and then "/qn" after "Executing".
    std::string InstallParams;
};

// Returns an upper-case copy. Each char goes through unsigned char first, because std::toupper is
// undefined for negative values other than EOF.
std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// Runs TProgressRun against the real shell and installer, a loopback server, and a recording view,
// host and message box. FUiThread, FLog, FClock and FRegistry are not declared here and come from
// TSearchFixture.
class ProgressRunTest : public test::TSearchFixture {
protected:
    void SetUp() override {
        TSearchFixture::SetUp();
        Services().Shell = &FShell;
        Services().MessageBox = &FMessages;
        // The capture is the served name after /files/. A name not in FFiles answers 404, which
        // the second test expects to show as "Installation file not found".
        FServer.Routes().Get(R"(/files/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
            const auto file = FFiles.find(req.matches[1].str());
            if (file == FFiles.end()) {
                res.status = 404;
                return;
            }
            if (file->first == FSlowFile) {
                ServeSlowly(res, test::ReadFileText(file->second));
                return;
            }
            res.set_content(test::ReadFileText(file->second), "application/x-msi");
        });
        FServer.Start();
        // Counts calls so that the self-update test can check the application is ended exactly
        // once.
        FRun.OnTerminate = [this] { ++FTerminations; };
    }

    void TearDown() override {
        // Every worker the run started has ended before the services it reports to go away.
        const std::regex started(R"(Download thread started, new thread id is (\d+))");
        // regex_match needs the whole line to match. Each captured id is a thread of this process,
        // listed under /proc/self/task while it lives, so the wait ends when that worker has
        // exited.
        for (const std::string& line : FLog.Lines("DEBUG")) {
            std::smatch match;
            if (std::regex_match(line, match, started)) {
                EXPECT_TRUE(
                    FUiThread.RunUntil([&] { return !fs::exists("/proc/self/task/" + match[1].str()); }));
            }
        }
        TSearchFixture::TearDown();
    }

    // About 12 MB/s, so that the test can click Cancel while the download runs.
    static void ServeSlowly(httplib::Response& res, std::string content) {
        // The 6 MiB of zero padding makes the transfer last. The provider holds a copy of the
        // shared_ptr, which keeps the bytes alive across every later call after this function
        // returns.
        const auto data =
            std::make_shared<std::string>(std::move(content) + std::string(6 * 1024 * 1024, '\0'));
        res.set_content_provider(data->size(), "application/x-msi",
                                 [data](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                     // Each call sleeps 5 ms and writes at most 64 KiB, which caps
                                     // the rate near 12.8 MiB per second. The padding alone then
                                     // takes at least 96 calls, about half a second.
                                     std::this_thread::sleep_for(5ms);
                                     return sink.write(data->data() + offset,
                                                       std::min<std::size_t>(length, 64 * 1024));
                                 });
    }

    // Serves package as /files/<as>.
    std::string Serve(const std::string& package, const std::string& as) {
        // Maps the served name to the built package; serving a second file under the same name
        // replaces the first.
        FFiles[as] = test::Package(package);
        return "/files/" + as;
    }
    std::string ServeFile(const fs::path& file, const std::string& as) {
        FFiles[as] = file;
        return "/files/" + as;
    }

    // Writes an update document with one Product element per offer, in order, loads it back and
    // wraps each product. The list order is the order in which the run numbers its updates, 1/n,
    // 2/n and so on.
    TProductInfoArray Records(const std::vector<TOffer>& offers) {
        std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Products>\n";
        for (const TOffer& offer : offers) {
            text += "<Product><Name>" + offer.Name + "</Name><UpgradeCode>" + offer.UpgradeCode +
                    "</UpgradeCode><Version>" + offer.Version + "</Version><URL>" +
                    (offer.Path.empty() ? "" : FServer.Url(offer.Path)) + "</URL><MD5>" + offer.MD5 +
                    "</MD5><InstallParams>" + offer.InstallParams + "</InstallParams></Product>\n";
        }
        WriteDocumentText(text + "</Products>\n");
        // The user's selection may hold anything the document offers: no search filters it here.
        const TXMLProductList products = LoadProductList(AppPaths().UpdateDocumentPath);
        TProductInfoArray list;
        for (int i = 0; i < products.Count(); ++i)
            list.push_back(std::make_shared<TProductInfo>(products.Product(i)));
        return list;
    }

    // Starts the run and processes hand-overs until it ended (completed or aborted).
    void RunToEnd(const TProductInfoArray& list) {
        // ASSERT_TRUE in a void helper only leaves the helper on failure; the calling test goes on
        // with its own checks.
        FRun.StartRun(list);
        ASSERT_TRUE(WaitForEnd());
    }
    bool WaitForEnd() {
        // The run counts as ended once its state is rsAborted or any later state, which includes
        // rsCompleted. Returns false after 120 seconds without that.
        return FUiThread.RunUntil([this] { return FRun.State() >= rsAborted; }, 120s);
    }

    // An empty string means nothing with that upgrade code is installed, as the cancel test
    // expects.
    std::string Installed(const std::string& upgradeCode) { return TMSIInfo(upgradeCode).GetVersion(); }

    bool DownloadFolderEmpty() const { return fs::is_empty(AppPaths().DownloadFolder); }

    // The status text from the first line that begins with prefix.
    std::vector<std::string> LinesFrom(const std::string& prefix) const {
        const auto first = std::find_if(FView.Lines.begin(), FView.Lines.end(),
                                        [&](const std::string& line) { return line.starts_with(prefix); });
        return {first, FView.Lines.end()};
    }

    // For example, Summary(1, 4, 0) ends with "- Successful: 1", "- Failed: 4" and "- Remaining:
    // 0".
    static std::vector<std::string> Summary(int succeeded, int failed, int remaining) {
        return {"Update procedure finished.",
                "",
                "Update Summary:",
                "- Successful: " + std::to_string(succeeded),
                "- Failed: " + std::to_string(failed),
                "- Remaining: " + std::to_string(remaining)};
    }

    TLinuxShell FShell{{.Installer = test::CvMsiExecPath().string()}};
    test::TTestMessageBox FMessages;
    test::THttpTestServer FServer;
    // Maps served names to files on disk. Each file is read anew on every request, so a file
    // changed after Serve is sent as it is at that moment.
    std::map<std::string, fs::path> FFiles;
    std::string FSlowFile;
    test::TTestProgressView FView;
    test::TRecordingHost FHost;
    TProgressRun FRun{FView, FHost};
    int FTerminations = 0;
};

TEST_F(ProgressRunTest, InstallsEveryUpdateWithAndWithoutDigestAndSumsUp) {
    const std::string sample = Serve("sample-1.0", "sample-1.0.msi");
    const std::string other = Serve("other", "other.msi");
    // A digest in capitals matches the computed lower-case one.
    const std::string digest = Upper(GetFileMD5(test::Package("sample-1.0").string()));

    // Sample comes first, with a digest and "/qn"; Other comes second, with neither, so only the
    // first shows a download verification line.
    RunToEnd(Records({{"Calvarin Sample", test::SampleUpgradeCode, "1.0.0", sample, digest, "/qn"},
                      {"Calvarin Other", test::OtherUpgradeCode, "3.1.4", other, "", ""}}));

    const std::vector<std::string> expected = {
        "Update procedure started.",
        "Downloading Calvarin Sample 1.0.0 (1/2)... done.",
        "Verifying download... done.",
        "Installing Calvarin Sample 1.0.0... done.",
        "Verifying installation... done.",
        "Downloading Calvarin Other 3.1.4 (2/2)... done.",
        "Installing Calvarin Other 3.1.4... done.",
        "Verifying installation... done.",
    };
    std::vector<std::string> all = expected;
    for (const std::string& line : Summary(2, 0, 0))
        all.push_back(line);
    EXPECT_EQ(FView.Lines, all);
    EXPECT_EQ(Installed(test::SampleUpgradeCode), "1.0.0");
    EXPECT_EQ(Installed(test::OtherUpgradeCode), "3.1.4");
    EXPECT_THAT(FRun.Succeeded(), ElementsAre("Calvarin Sample 1.0.0", "Calvarin Other 3.1.4"));
    EXPECT_TRUE(DownloadFolderEmpty()) << "each package is deleted after its installation";

    // A completed run sets the header, turns the button into Finish, and leaves the view enabled
    // and no longer busy after having been busy.
    EXPECT_EQ(FHost.Header, "Update completed");
    EXPECT_EQ(FView.Caption, "&Finish");
    EXPECT_TRUE(FView.EverBusy);
    EXPECT_FALSE(FView.Busy);
    EXPECT_TRUE(FView.Enabled);
    // The whole status text must appear in the log as one block, with each line ended by CR LF.
    std::string logged = "Update log:\r\n";
    for (const std::string& line : all)
        logged += line + "\r\n";
    EXPECT_NE(FLog.Text().find(logged), std::string::npos) << FLog.Text();
    // The command line is the download folder joined directly to the file name taken from the URL,
    // followed by the parameters.
    EXPECT_THAT(FLog.Lines("INFO"),
                Contains("Executing " + AppPaths().DownloadFolder + "sample-1.0.msi /qn"));
    EXPECT_THAT(FLog.Lines("DEBUG"),
                Contains("Calvarin Sample package version: 1.0.0, installed version: 1.0.0"));

    // Finish hides the window; the next run starts from an empty status text.
    FRun.OnButtonCancelClick();
    // Once the run has ended, the Cancel button hides the window once.
    EXPECT_EQ(FHost.Hides, 1);
    FRun.StartRun({});
    EXPECT_TRUE(FView.Lines.empty());
}

TEST_F(ProgressRunTest, EachFailedUpdateIsRecordedAndTheRunGoesOn) {
    const fs::path tampered = fs::path(AppPaths().DataFolder) / "tampered.msi";
    // The copy plus one appended byte no longer matches goodDigest, which is taken from the
    // unchanged package.
    fs::copy_file(test::Package("sample-1.0"), tampered);
    { std::ofstream(tampered, std::ios::app) << "x"; }
    const std::string goodDigest = GetFileMD5(test::Package("sample-1.0").string());
    // Four offers fail at different steps: no URL, a name the server answers with 404, a digest
    // mismatch, and an installation that verification cannot find. Only the last offer succeeds.
    const TProductInfoArray list = Records({
        {"No Address", test::OtherUpgradeCode, "3.1.4", "", "", ""},
        {"Missing", test::OtherUpgradeCode, "3.1.4", "/files/missing.msi", "", ""},
        {"Tampered", test::SampleUpgradeCode, "1.0.0", ServeFile(tampered, "tampered.msi"), goodDigest, ""},
        // 2.0.0 installs; the document promised 10.0.0, and 2.0.0 is the older version even though
        // it sorts after 10.0.0 character by character.
        {"Ten", test::SampleUpgradeCode, "10.0.0", Serve("sample-2.0", "ten.msi"), "", ""},
        {"Calvarin Other", test::OtherUpgradeCode, "3.1.4", Serve("other", "other.msi"), "", ""},
    });

    RunToEnd(list);

    std::vector<std::string> expected = {
        "Update procedure started.",
        "Downloading No Address 3.1.4 (1/5)... failed!",
        "Error: Download thread not assigned",
        "Downloading Missing 3.1.4 (2/5)... failed!",
        "Error: Installation file not found",
        "Downloading Tampered 1.0.0 (3/5)... done.",
        "Verifying download... failed!",
        "Error: Checksum mismatch",
        "Downloading Ten 10.0.0 (4/5)... done.",
        "Installing Ten 10.0.0... done.",
        "Verifying installation... failed!",
        "Error: Ten 10.0.0 installation not found.",
        "Downloading Calvarin Other 3.1.4 (5/5)... done.",
        "Installing Calvarin Other 3.1.4... done.",
        "Verifying installation... done.",
    };
    for (const std::string& line : Summary(1, 4, 0))
        expected.push_back(line);
    // Each failure adds an "Error:" line and the next update starts; the summary counts one
    // success and four failures.
    EXPECT_EQ(FView.Lines, expected);
    EXPECT_THAT(FRun.Failed(),
                ElementsAre("No Address 3.1.4", "Missing 3.1.4", "Tampered 1.0.0", "Ten 10.0.0"));
    // The package served as Ten did install even though verification failed it, while the tampered
    // file was never installed.
    EXPECT_EQ(Installed(test::SampleUpgradeCode), "2.0.0");
    EXPECT_TRUE(DownloadFolderEmpty());

    const auto errors = FLog.Lines("ERROR");
    EXPECT_THAT(errors, Contains("No download URL found."));
    // Only the prefix is fixed; the reason text after the colon comes from the transfer.
    EXPECT_THAT(errors, Contains(HasSubstr("Error downloading " + FServer.Url("/files/missing.msi") + ": ")));
    EXPECT_THAT(errors,
                Contains("Error downloading " + FServer.Url("/files/tampered.msi") + ": Checksum mismatch"));
}

TEST_F(ProgressRunTest, AnUpdateWithoutAUsableFileNameFailsWithItsReasonAndTouchesNothing) {
    const fs::path outside = fs::path(AppPaths().DataFolder) / "keep.msi";
    test::WriteFileText(outside, "not to be touched");
    const std::string sample = Serve("sample-1.0", "sample-1.0.msi");
    // %5C is a percent-encoded backslash. The record itself must report a non-empty reason for not
    // using the file name that results from this URL.
    TProductInfoArray list =
        Records({{"Escape", test::OtherUpgradeCode, "3.1.4", "/files/..%5Ckeep.msi", "", ""},
                 {"Calvarin Sample", test::SampleUpgradeCode, "1.0.0", sample, "", ""}});
    // Reading the reason from the record keeps the test independent of its wording.
    const std::string reason = list.front()->LocalPackagePathError();
    ASSERT_FALSE(reason.empty());

    RunToEnd(list);

    EXPECT_EQ(FView.Lines[1], "Downloading Escape 3.1.4 (1/2)... failed!");
    EXPECT_EQ(FView.Lines[2], "Error: " + reason);
    EXPECT_THAT(FRun.Failed(), ElementsAre("Escape 3.1.4"));
    EXPECT_THAT(FRun.Succeeded(), ElementsAre("Calvarin Sample 1.0.0"));
    EXPECT_EQ(test::ReadFileText(outside), "not to be touched");
}

TEST_F(ProgressRunTest, CancelAnsweredNoLetsTheDownloadGoOnUndisturbed) {
    FSlowFile = "slow.msi";
    const std::string slow = Serve("sample-1.0", "slow.msi");
    const TProductInfoArray list =
        Records({{"Calvarin Sample", test::SampleUpgradeCode, "1.0.0", slow, "", ""}});
    FRun.StartRun(list);
    // Maximum becomes positive once the total is announced, so the download is running when Cancel
    // is clicked.
    ASSERT_TRUE(FUiThread.RunUntil([&] { return FView.Maximum > 0; }));

    FMessages.SetNextAnswer(TMsgResult::No);
    FRun.OnButtonCancelClick();

    ASSERT_EQ(FMessages.Shown.size(), 1u);
    EXPECT_EQ(FMessages.Shown[0].Text,
              "The update procedure is still in progress. Are you sure you want to cancel the operation?");
    EXPECT_EQ(FMessages.Shown[0].Caption, "Information");
    EXPECT_EQ(FMessages.Shown[0].Buttons, TMsgButtons::YesNo);
    // With No, no cancellation is requested and the run ends on its own.
    EXPECT_FALSE(CancelRequested);
    ASSERT_TRUE(WaitForEnd());
    // The padded package is no valid one, so the installer refuses it; the download itself completed.
    EXPECT_EQ(FView.Lines[1], "Downloading Calvarin Sample 1.0.0 (1/1)... done.");
    // The run ends completed even though its only installation failed.
    EXPECT_EQ(FRun.State(), rsCompleted);
}

TEST_F(ProgressRunTest, CancelAnsweredYesAbortsAndCountsTheCurrentUpdateAsRemaining) {
    FSlowFile = "slow.msi";
    const TProductInfoArray list = Records(
        {{"Calvarin Sample", test::SampleUpgradeCode, "1.0.0", Serve("sample-1.0", "slow.msi"), "", ""},
         {"Calvarin Other", test::OtherUpgradeCode, "3.1.4", Serve("other", "other.msi"), "", ""}});
    FRun.StartRun(list);
    ASSERT_TRUE(FUiThread.RunUntil([&] { return FView.Maximum > 0; }));

    FMessages.SetNextAnswer(TMsgResult::Yes);
    FRun.OnButtonCancelClick();

    // Yes aborts at once, inside the click handler, while the worker is still running.
    EXPECT_EQ(FRun.State(), rsAborted);
    std::vector<std::string> expected = {"Update procedure started.",
                                         "Downloading Calvarin Sample 1.0.0 (1/2)... aborted."};
    // The interrupted update is counted as remaining rather than failed, so both updates are
    // remaining.
    for (const std::string& line : Summary(0, 0, 2))
        expected.push_back(line);
    EXPECT_EQ(FView.Lines, expected);
    EXPECT_EQ(FHost.Header, "Update aborted");
    EXPECT_EQ(FView.Caption, "&Close");
    EXPECT_EQ(FView.Position, 0);
    EXPECT_EQ(FView.Speed, "");

    // The worker stops at its next hand-over and removes its file; nothing more is started.
    ASSERT_TRUE(FUiThread.RunUntil([&] { return DownloadFolderEmpty(); }));
    EXPECT_EQ(Installed(test::OtherUpgradeCode), "");
    FRun.OnButtonCancelClick();
    EXPECT_EQ(FHost.Hides, 1);
}

TEST_F(ProgressRunTest, SelfUpdateEndsTheApplicationAfterTheSummaryAndStartsNothingMore) {
    // The own upgrade code marks this as a self-update. The package itself is the ordinary sample,
    // which is what is found installed at the end.
    const TProductInfoArray list = Records(
        {{"CVUpdater", std::string(OwnUpgradeCode), "1.0.0", Serve("sample-1.0", "cvupdater.msi"), "", ""},
         {"Calvarin Other", test::OtherUpgradeCode, "3.1.4", Serve("other", "other.msi"), "", ""}});

    RunToEnd(list);

    EXPECT_EQ(FTerminations, 1);
    EXPECT_TRUE(TerminateRequested);
    // "Terminating..." follows the install line with no verification step, and the summary counts
    // neither update as done: 0, 0, 2.
    std::vector<std::string> expected = {"Update procedure started.",
                                         "Downloading CVUpdater 1.0.0 (1/2)... done.",
                                         "Installing CVUpdater 1.0.0... done.", "Terminating..."};
    for (const std::string& line : Summary(0, 0, 2))
        expected.push_back(line);
    EXPECT_EQ(FView.Lines, expected);
    EXPECT_THAT(FLog.Lines("DEBUG"), Contains("self-update completed, terminating."));
    EXPECT_TRUE(fs::exists(AppPaths().DownloadFolder + "cvupdater.msi")) << "the installer still needs it";
    for (const auto& request : FServer.Requests())
        EXPECT_EQ(request.Path.find("other"), std::string::npos) << "no download after the self-update";
    // The installer was started without waiting for it.
    EXPECT_TRUE(FUiThread.RunUntil([&] { return Installed(test::SampleUpgradeCode) == "1.0.0"; }, 60s));
}

TEST_F(ProgressRunTest, InstalledConnectorGetsTheCachedCredentialsOfTheUpdateServer) {
    // A connector package from CV_DEMO_DIR. Offered under ConnectorUpgradeCode, it makes the run
    // try to place cached credentials into a profile.
    const fs::path connector = fs::path(CV_DEMO_DIR) / "CVbridge-6.22.0.msi";
    const std::string path = ServeFile(connector, "CVbridge.msi");
    // The session key the credentials are cached under, and the value expected in cvip.
    const std::string server = "http://127.0.0.1";
    Config().updateserverurl = FServer.Url("/update.xml");
    struct TCase {
        std::string Params;
        bool Cached;
        std::string Key; // where the settings must land; empty: nowhere
    };
    // The first case has a profile name and cached credentials. The second uses a different
    // profile name and no credentials, and the third has credentials but no profile name. Only the
    // first may write settings.
    const std::vector<TCase> cases = {
        {"CVCREATEIMAPACCOUNT=\"true\" CVPROFILENAME=\"My Profile\"", true,
         "Software\\Calvarin\\cvdesk\\My Profile"},
        {"CVCREATEIMAPACCOUNT=\"true\" CVPROFILENAME=\"Outlook\" REBOOT=ReallySuppress", false, ""},
        {"CVCREATEIMAPACCOUNT=\"true\" REBOOT=ReallySuppress", true, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Params);
        // Each case starts without the target key, cached sessions or earlier log lines, so its
        // checks see only its own run.
        FRegistry->DeleteKey(THive::CurrentUser, "Software\\Calvarin\\cvdesk");
        TUReg().DeleteKey("", "SESSIONS");
        if (c.Cached) {
            TUReg().WriteString("SESSIONS\\" + server, "username", "anna");
            TUReg().WriteString("SESSIONS\\" + server, "password", "pw");
        }
        FLog.Reset();

        RunToEnd(Records({{"CVbridge", std::string(ConnectorUpgradeCode), "6.22.0", path, "", c.Params}}));

        EXPECT_THAT(FRun.Succeeded(), ElementsAre("CVbridge 6.22.0"));
        EXPECT_THAT(FLog.Lines("DEBUG"),
                    Contains("Installed program was the CVbridge for MS Outlook - Check if we "
                             "can automatically set the CVbridge profile"));
        if (c.Key.empty()) {
            EXPECT_FALSE(FRegistry->KeyExists(THive::CurrentUser, "Software\\Calvarin\\cvdesk"));
        } else {
            const auto user = FRegistry->GetValue(THive::CurrentUser, c.Key, "username");
            ASSERT_TRUE(user.has_value());
            EXPECT_EQ(user->AsString(), "anna");
            // cvip receives the cached session's server, which matches the key the credentials
            // were stored under.
            EXPECT_EQ(FRegistry->GetValue(THive::CurrentUser, c.Key, "cvip")->AsString(), server);
        }
    }
}

} // namespace
} // namespace cv

namespace cv {
namespace {

// The labels under the bar: the total when it is announced, then the bytes so far and the average
// speed since the announcement; a report within the same millisecond only restarts the clock.
TEST_F(ProgressRunTest, ProgressLabelsShowSizesAndTheAverageSpeedSinceTheTotalWasAnnounced) {
    // The worker is only passed to the progress handlers, which take the total from its
    // WorkCountMax.
    const std::shared_ptr<TDownThread> worker = TDownThread::Create(
        FServer.Url("/files/x.msi"), DownSettingsFromConfig(AppPaths().DownloadFolder + "x.msi"));
    FClock.SetTickCount(10'000);
    // Announcing 3 MiB sets the bar's maximum, shows the size as 3 MB and starts the speed clock
    // at tick 10000.
    FRun.OnDownloadBegin(*worker, 3 * 1048576);
    EXPECT_EQ(FView.Maximum, 3 * 1048576);
    EXPECT_EQ(FView.Speed, "Initializing download...");
    EXPECT_EQ(FView.Bytes, "3 MB");

    // At the same tick, the report only restarts the clock: the bar stays at 0 and no speed is
    // computed.
    FRun.OnDownloadProgress(*worker, 4096);
    EXPECT_EQ(FView.Speed, "Initializing download...") << "no time has passed";
    EXPECT_EQ(FView.Position, 0);

    worker->WorkCountMax = 3 * 1048576;
    // 500 ms after the restart, 1 MiB has arrived: 1 MiB / 0.5 s = 2 MB/s, and 1048576 bytes show
    // as 1024 KB against the 3 MB total.
    FClock.SetTickCount(10'500);
    FRun.OnDownloadProgress(*worker, 1048576);
    EXPECT_EQ(FView.Position, 1048576);
    EXPECT_EQ(FView.Speed, "2 MB/s");
    EXPECT_EQ(FView.Bytes, "1024 KB / 3 MB");

    // With WorkCountMax at 0, the total is treated as unknown.
    worker->WorkCountMax = 0;
    FClock.SetTickCount(11'000);
    FRun.OnDownloadProgress(*worker, 2 * 1048576);
    EXPECT_EQ(FView.Bytes, "2 MB") << "without a known total only the bytes so far";
}

} // namespace
} // namespace cv
