/*
 * Runs download workers against local HTTP and FTP test servers to check cancelling and the
 * transfer limits: size cap, stall timeout, overall time limit and minimum average speed. Each
 * test sets up the server's routes before Start, builds a worker with the fixture's Worker, and
 * drives it through Run. Run returns a TWorkerRun whose Finished, ResultCode, ErrorText, Begins
 * and Work fields are checked along with the error log and the file on disk. Some runs pass a
 * callback that sets Cancelled on the worker.
 */
#include "TDownThreadFixture.h"

#include "support/TFtpTestServer.h"
#include "support/THttpTestServer.h"

using namespace cv;
using namespace cv::test;

namespace {

// Adds two body providers that never end by themselves, so transfers against them must be ended by
// a cancel or a limit.
class CancelAndLimitsTest : public TDownThreadFixture {
protected:
    // A body without end, one byte every interval (chunked): never stalled, yet hardly moving. It
    // ends once the server stops.
    static void ServeDrip(THttpTestServer& server, httplib::Response& res,
                          std::chrono::milliseconds interval) {
        res.set_chunked_content_provider("application/octet-stream",
                                         [&server, interval](std::size_t, httplib::DataSink& sink) {
                                             // WaitForStop returns true once the server is
                                             // stopping, and returning false then ends the body,
                                             // so a test's server can shut down. Otherwise one
                                             // byte goes out per interval: 200 ms gives about 5
                                             // bytes a second.
                                             if (server.WaitForStop(interval))
                                                 return false;
                                             return sink.write("x", 1);
                                         });
    }
    // A body without end, sent as fast as it is taken (chunked, so without a size).
    static void ServeEndless(httplib::Response& res) {
        // Built once and shared by every call. The lambda captures nothing and refers to the
        // static block directly, which keeps it valid for as long as the provider runs.
        static const std::string block = PatternBytes(0, 256 * 1024);
        res.set_chunked_content_provider(
            "application/octet-stream",
            [](std::size_t, httplib::DataSink& sink) { return sink.write(block.data(), block.size()); });
    }
};

} // namespace

TEST_F(CancelAndLimitsTest, CancelWhileTransferringDeliversNoFinishAndRemovesTheFile) {
    THttpTestServer server;
    server.Routes().Get("/big.msi",
                        [](const httplib::Request&, httplib::Response& res) { ServeEndless(res); });
    server.Start();

    const std::string url = server.Url("/big.msi");
    // The callback fires on the first progress report. It cancels at once, so the endless body is
    // cut off after a single hand-over.
    const TWorkerRun run = Run(Worker(url), [](TDownThread& sender, std::int64_t) {
        // What the installation run does when the user confirms the cancel question.
        sender.Cancelled = true;
        // Sets the shared flag the way a user's cancel would, so the test can check that the
        // cancelled worker clears it again.
        CancelRequested = true;
    });

    EXPECT_FALSE(run.Finished);
    EXPECT_EQ(run.Work.size(), 1u) << "nothing is handed over after the cancel";
    EXPECT_FALSE(std::filesystem::exists(File()));
    // The cancelled worker resets the shared flag. The test at 58 shows that a worker that was not
    // cancelled leaves it set.
    EXPECT_FALSE(CancelRequested);
    const auto errors = ErrorLines();
    // Three identical lines, one per logged attempt, each ending in "Operation aborted".
    EXPECT_EQ(errors, std::vector<std::string>(3, "uDownThread.Execute: Error getting " + url +
                                                      ": Operation aborted"));
}

TEST_F(CancelAndLimitsTest, WorkerEndingAfterAnotherWorkersCancelKeepsItsFile) {
    THttpTestServer server;
    server.Routes().Get("/update.xml", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<Products/>", "text/xml");
    });
    server.Start();
    // The update document lives in the data folder, so the folder must exist before the worker
    // writes there.
    std::filesystem::create_directories(AppPaths().DataFolder);
    // An installation run was cancelled by the user; the update check's worker was not.
    CancelRequested = true;

    const TWorkerRun run = Run(Worker(server.Url("/update.xml"), AppPaths().UpdateDocumentPath));

    EXPECT_EQ(run.ResultCode, 200);
    EXPECT_EQ(ReadFileText(AppPaths().UpdateDocumentPath), "<Products/>");
    // Finishing with 200 does not clear a flag raised for a different worker.
    EXPECT_TRUE(CancelRequested) << "the flag belongs to the cancelled worker";
}

TEST_F(CancelAndLimitsTest, CancelledFtpTransferAsksForNoCredentials) {
    TFtpTestServer server;
    WriteFileText(server.Root() / "setup.msi", PatternBytes(0, 64 * 1024));

    // Cancels from the first callback. Only one error line is expected here, unlike the three of
    // the HTTP cancel test, and no credentials prompt is shown.
    const TWorkerRun run = Run(Worker(server.Url("/setup.msi")), {},
                               [](TDownThread& sender, std::int64_t) { sender.Cancelled = true; });

    EXPECT_FALSE(run.Finished);
    EXPECT_TRUE(FPrompt.Asked.empty());
    EXPECT_EQ(ErrorLines(), std::vector<std::string>{"uDownThread.Execute: Error getting " +
                                                     server.Url("/setup.msi") + ": Operation aborted"});
}

TEST_F(CancelAndLimitsTest, SizesBeyondTwoGibibytesAreReportedWhole) {
    // 5 GiB plus 3 bytes is 5368709123, far above the largest signed 32-bit value of 2147483647,
    // so any 32-bit truncation on the way would show up in both checks.
    const std::uint64_t size = 5ULL * 1024 * 1024 * 1024 + 3;
    THttpTestServer server;
    server.Routes().Get("/huge.msi",
                        [&](const httplib::Request&, httplib::Response& res) { ServePattern(res, size); });
    server.Start();
    std::int64_t maxSeen = 0;

    // The announced total is read on the first callback, then the run is cancelled so the 5 GiB
    // body is never actually transferred.
    const TWorkerRun run = Run(Worker(server.Url("/huge.msi")), {}, [&](TDownThread& sender, std::int64_t) {
        maxSeen = sender.WorkCountMax;
        sender.Cancelled = true;
    });

    EXPECT_EQ(run.Begins, std::vector<std::int64_t>{static_cast<std::int64_t>(size)});
    EXPECT_EQ(maxSeen, static_cast<std::int64_t>(size));
}

TEST_F(CancelAndLimitsTest, UpdateDocumentIsCappedAndThePreviousOneIsKept) {
    std::filesystem::create_directories(AppPaths().DataFolder);
    THttpTestServer server;
    server.Routes().Get("/announced.xml", [](const httplib::Request&, httplib::Response& res) {
        // One byte over the cap, with the size announced up front, so the worker can refuse from
        // the total.
        ServePattern(res, UpdateDocumentSizeLimit + 1);
    });
    // Chunked without a size, so the cap can only trip on the bytes written.
    server.Routes().Get("/endless.xml",
                        [](const httplib::Request&, httplib::Response& res) { ServeEndless(res); });
    server.Start();

    for (const std::string path : {"/announced.xml", "/endless.xml"}) {
        // Rewritten on each pass, so each path is checked against its own "<old/>" and not against
        // what the previous pass left.
        WriteFileText(AppPaths().UpdateDocumentPath, "<old/>");
        const TWorkerRun run = Run(Worker(server.Url(path), AppPaths().UpdateDocumentPath));

        EXPECT_TRUE(run.Finished) << path;
        EXPECT_EQ(run.ResultCode, 0) << path;
        // Both ways of going over the cap end as a finished run with result 0 and an error naming
        // 64 MiB.
        EXPECT_NE(run.ErrorText.find("64 MiB"), std::string::npos) << run.ErrorText;
        EXPECT_EQ(ReadFileText(AppPaths().UpdateDocumentPath), "<old/>") << path;
    }
}

TEST_F(CancelAndLimitsTest, StalledTransferFailsInsteadOfWaitingForever) {
    THttpTestServer server;
    server.Routes().Get("/stall.msi", [&](const httplib::Request&, httplib::Response& res) {
        // Announces 1 MiB but sends only the first 1024 bytes. Later calls block until the server
        // stops, at most five minutes, so the transfer stays open without data.
        res.set_content_provider(1024 * 1024, "application/octet-stream",
                                 [&](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                     if (offset > 0) {
                                         server.WaitForStop(std::chrono::minutes(5));
                                         return false;
                                     }
                                     const std::string start = PatternBytes(0, 1024);
                                     return sink.write(start.data(), start.size());
                                 });
    });
    server.Start();
    TDownSettings settings = Settings();
    // A one-second stall limit ends each attempt quickly. The three error lines show that every
    // attempt times out on its own.
    settings.StallSeconds = 1;

    const TWorkerRun run = Run(Worker(server.Url("/stall.msi"), settings));

    EXPECT_TRUE(run.Finished);
    EXPECT_EQ(run.ResultCode, 0);
    EXPECT_FALSE(run.ErrorText.empty());
    EXPECT_EQ(ErrorLines().size(), 3u);
}

// A server that keeps a trickle going must not keep a check busy: the document's transfer has an
// overall time limit, which also ends the attempts, and the previous document stays.
TEST_F(CancelAndLimitsTest, DocumentTransferEndsAtItsTimeLimitWithoutFurtherAttempts) {
    std::filesystem::create_directories(AppPaths().DataFolder);
    WriteFileText(AppPaths().UpdateDocumentPath, "<old/>");
    THttpTestServer server;
    server.Routes().Get("/update.xml", [&](const httplib::Request&, httplib::Response& res) {
        ServeDrip(server, res, std::chrono::milliseconds(200));
    });
    server.Start();
    TDownSettings settings = Settings(AppPaths().UpdateDocumentPath);
    // Confirms that the document settings come with their own time limit before it is shortened to
    // 2 seconds for the test.
    ASSERT_EQ(settings.TimeLimitSeconds, UpdateDocumentTimeLimitSeconds);
    settings.TimeLimitSeconds = 2;

    const auto started = std::chrono::steady_clock::now();
    const TWorkerRun run = Run(Worker(server.Url("/update.xml"), settings));

    // A generous upper bound that proves the run ended by the limit and not by the server.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
    EXPECT_EQ(run.ResultCode, 0);
    EXPECT_EQ(run.ErrorText, "Operation timed out after 2 seconds");
    // Unlike the stall and speed cases, the expired time limit ends the retries too, so only one
    // error line is written.
    EXPECT_EQ(ErrorLines().size(), 1u) << "no attempt after the time is up";
    EXPECT_EQ(ReadFileText(AppPaths().UpdateDocumentPath), "<old/>");
}

TEST_F(CancelAndLimitsTest, PackageTransferFailsWhenItsAverageSpeedStaysBelowTheMinimum) {
    THttpTestServer server;
    // About 10 bytes a second: far above the stall limit, far below the minimum.
    server.Routes().Get("/drip.msi", [&](const httplib::Request&, httplib::Response& res) {
        ServeDrip(server, res, std::chrono::milliseconds(100));
    });
    server.Start();
    TDownSettings settings = Settings();
    // Checks the package default before the measuring window is shortened to one second. The 1024
    // in the expected text comes from this default minimum speed.
    ASSERT_EQ(settings.MinimumSpeed, PackageMinimumSpeed);
    settings.MinimumSpeedSeconds = 1;

    const TWorkerRun run = Run(Worker(server.Url("/drip.msi"), settings));

    EXPECT_EQ(run.ResultCode, 0);
    EXPECT_EQ(run.ErrorText, "Operation too slow. Less than 1024 bytes/sec transferred the last 1 seconds");
    EXPECT_EQ(ErrorLines().size(), 3u) << "each attempt gives up on its own";
}
