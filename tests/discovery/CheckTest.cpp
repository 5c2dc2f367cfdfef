// Checks against a real HTTP server on loopback: the document arrives through the real download
// worker, and the search turns the answer into its list, its error text and its next schedule.
#include "support/TSearchFixture.h"

#include "core/uUReg.h"
#include "support/THttpTestServer.h"
#include "transfer/uDownThread.h"

#include <gmock/gmock.h>

#include <atomic>

using namespace cv;
using namespace cv::test;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

namespace {

// Product identifiers used in the update document the server returns.
const std::string Bridge = "{8E2B1A2C-7A41-4C55-9B1E-2F3D4C5B6A70}";
const std::string Book = "{11111111-2222-3333-4444-555555555555}";

class CheckTest : public TSearchFixture {
protected:
    void SetUp() override {
        TSearchFixture::SetUp();
        // Serves the current FDocument, so a test can change it between checks.
        FServer.Routes().Get("/update.xml", [this](const httplib::Request&, httplib::Response& response) {
            response.set_content(FDocument, "text/xml");
        });
        FServer.Routes().Get("/slow.xml", [this](const httplib::Request&, httplib::Response& response) {
            // Sends only the 21-byte XML declaration, flags FSlowStarted, then blocks. Returning
            // false ends the stream only once the server stops.
            response.set_chunked_content_provider("text/xml", [this](std::size_t, httplib::DataSink& sink) {
                sink.write("<?xml version=\"1.0\"?>", 21);
                FSlowStarted = true;
                // Held back until the server stops: the client has to give up by itself.
                FServer.WaitForStop(std::chrono::seconds(60));
                return false;
            });
        });
        FServer.Start();
        // The version appears in the query string of every check's request.
        Config().productversion = "1.0.0.1";
    }

    // Runs the UI thread's hand-overs until the running check has ended.
    void WaitForCheck() {
        // Runs the hand-overs posted to the UI thread until Busy clears; the search finishes a
        // check only through them.
        ASSERT_TRUE(FUiThread.RunUntil([this] { return !Search().Busy(); }));
    }

    THttpTestServer FServer;
    // Two products, whose names and versions appear in the lists as "Bridge 6.20.0" and "Book
    // 2.1.0".
    std::string FDocument = UpdateDocument({{"Bridge", Bridge, "6.20.0", ""}, {"Book", Book, "2.1.0", ""}});
    std::atomic<bool> FSlowStarted{false};
};

// CheckNow starts the worker at once, so Busy and FStarted are set before any hand-over runs.
TEST_F(CheckTest, SuccessfulCheckListsTheUpdatesAndStoresItsTime) {
    Config().updateserverurl = FServer.Url("/update.xml");
    Search().CheckNow();
    EXPECT_TRUE(Search().Busy());
    EXPECT_EQ(FStarted, 1);
    WaitForCheck();

    EXPECT_EQ(FFinished, 1);
    EXPECT_TRUE(Search().LastCheckSucceeded());
    EXPECT_EQ(Search().LastError(), "");
    EXPECT_THAT(Names(FFinishedList), ElementsAre("Bridge 6.20.0", "Book 2.1.0"));
    EXPECT_THAT(Names(Search().Products()), ElementsAre("Bridge 6.20.0", "Book 2.1.0"));
    EXPECT_EQ(Search().DownThread(), nullptr);
    EXPECT_THAT(FLog.Lines("INFO"),
                Contains("About to load update information from " + FServer.Url("/update.xml")));

    // The request carried the client query.
    const auto requests = FServer.Requests();
    ASSERT_EQ(requests.size(), 1u);
    // The client identifier and productversion are appended as a query to the configured URL.
    EXPECT_EQ(requests[0].Target, "/update.xml?client=com.calvarin.updater.olcv1&version=1.0.0.1");

    EXPECT_EQ(Config().lastupdatecheck, FClock.Now());
    EXPECT_EQ(TUReg().ReadDateTime("", "lastupdatecheck"), FClock.Now());
    // The next check is due three days later.
    EXPECT_TRUE(FClock.Timers().at(0)->Enabled());
    // Three days in milliseconds: 3 × 86,400,000 = 259,200,000.
    EXPECT_EQ(FClock.Timers().at(0)->Interval(), 3u * 86'400'000u);
}

TEST_F(CheckTest, NotFoundFailsWithTheStatusLineAndDropsTheList) {
    Config().updateserverurl = FServer.Url("/update.xml");
    Search().CheckNow();
    WaitForCheck();
    ASSERT_EQ(Search().Products().size(), 2u);
    // A shared_ptr taken from the list, to show that clearing the list does not destroy the
    // product.
    const std::shared_ptr<TProductInfo> held = Search().Products()[0];

    Config().updateserverurl = FServer.Url("/missing.xml");
    Search().CheckNow();
    WaitForCheck();
    EXPECT_FALSE(Search().LastCheckSucceeded());
    EXPECT_EQ(Search().LastError(), "HTTP/1.1 404 Not Found");
    EXPECT_THAT(Search().Products(), IsEmpty());
    EXPECT_THAT(FFinishedList, IsEmpty());
    EXPECT_EQ(held->Name, "Bridge"); // a page that took it still has it
    EXPECT_THAT(FLog.Lines("ERROR"),
                Contains(StartsWith("uUpdateSearch.OnThreadFinish: Error downloading " +
                                    FServer.Url("/missing.xml") + ", response was: HTTP ")));
    // A failed check still stamps its time, but it retries after 30 minutes (1,800,000 ms) instead
    // of the three-day interval.
    EXPECT_EQ(Config().lastupdatecheck, FClock.Now());
    EXPECT_EQ(FClock.Timers().at(0)->Interval(), 30u * 60'000u);

    // The previous document stays as it was; the list of this run stays dropped until a check
    // succeeds.
    EXPECT_EQ(ReadFileText(AppPaths().UpdateDocumentPath), FDocument);
    EXPECT_THAT(Search().GetUpdates(), IsEmpty());
    EXPECT_EQ(Search().LastError(), "HTTP/1.1 404 Not Found");
}

TEST_F(CheckTest, FailedCheckLeavesThePreviousDocumentOrNone) {
    // A redirect is not followed: a 302 counts as a failed check.
    FServer.Routes().Get("/moved.xml", [](const httplib::Request&, httplib::Response& response) {
        response.set_redirect("/update.xml", 302);
    });
    FServer.Routes().Get("/header.xml", [this](const httplib::Request&, httplib::Response& response) {
        // One header line beyond what libcurl takes (100 KiB).
        response.set_header("X-Padding", std::string(200 * 1024, 'a'));
        response.set_content(FDocument, "text/xml");
    });
    struct TCase {
        std::string Path;
        std::string Logged; // after "Error downloading URL"
        std::string Error;  // LastError: the worker's reason
    };
    // The refused case has no status line, so its LastError is left unchecked.
    const TCase cases[] = {
        {"/missing.xml", ", response was: HTTP 404", "HTTP/1.1 404 Not Found"},
        {"/moved.xml", ", response was: HTTP 302", "HTTP/1.1 302 Found"},
        {"/header.xml", ", response was: HTTP 200",
         "Rejected a response header line longer than 102400 bytes"},
        {"/refused", ", no response was received", ""},
    };
    for (const bool previous : {false, true}) {
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.Path + (previous ? " after a successful check" : " without a document"));
            // Lines logged before this case are skipped, so only this case's error is looked for.
            const std::size_t logged = FLog.Lines("ERROR").size();
            // Starts each case without a document, then plants one when a previous successful
            // check is simulated.
            std::filesystem::remove(AppPaths().UpdateDocumentPath);
            if (previous)
                WriteDocumentText(FDocument);

            // A port that nothing listens on (the server's own, once closed, cannot be taken back).
            Config().updateserverurl = c.Error.empty() ? "http://127.0.0.1:1/refused" : FServer.Url(c.Path);
            Search().CheckNow();
            WaitForCheck();

            EXPECT_FALSE(Search().LastCheckSucceeded());
            if (!c.Error.empty()) {
                EXPECT_EQ(Search().LastError(), c.Error);
            }
            const std::vector<std::string> errors = FLog.Lines("ERROR");
            EXPECT_THAT(
                std::vector<std::string>(errors.begin() + static_cast<std::ptrdiff_t>(logged), errors.end()),
                Contains("uUpdateSearch.OnThreadFinish: Error downloading " + Config().updateserverurl +
                         c.Logged));
            EXPECT_EQ(DocumentExists(), previous);
            if (previous) {
                EXPECT_EQ(ReadFileText(AppPaths().UpdateDocumentPath), FDocument);
            }
            // No file named "update.xml." with a suffix may be left in the data folder after a
            // failure.
            for (const auto& entry : std::filesystem::directory_iterator(AppPaths().DataFolder))
                EXPECT_FALSE(entry.path().filename().string().starts_with("update.xml.")) << entry.path();
        }
    }
}

// Interval 7 is out of range, so checks come every 10,000 ms: 9,999 ms starts nothing, and one
// more millisecond starts the next check.
TEST_F(CheckTest, OutOfRangeScheduleChecksTenSecondsApart) {
    Config().updateserverurl = FServer.Url("/update.xml");
    Config().updatecheckinterval = 7;
    Search().SetActive(true);
    for (int check = 1; check <= 3; ++check) {
        FClock.Advance(9'999);
        EXPECT_EQ(FStarted, check - 1);
        FClock.Advance(1);
        EXPECT_EQ(FStarted, check);
        WaitForCheck();
        EXPECT_TRUE(Search().LastCheckSucceeded());
    }
    EXPECT_EQ(FServer.Requests().size(), 3u);
}

TEST_F(CheckTest, CancelDuringTheTransferEndsTheCheckAndIgnoresTheWorkersEnd) {
    Config().updateserverurl = FServer.Url("/slow.xml");
    Search().CheckNow();
    ASSERT_TRUE(FUiThread.RunUntil([this] { return FSlowStarted.load(); }));
    // weak_ptr watches the worker without keeping it alive.
    const std::weak_ptr<TDownThread> worker = Search().DownThread();
    ASSERT_FALSE(worker.expired());

    // Cancel ends the check synchronously: Busy clears and FFinished counts it once, with the
    // cancel text as the error.
    Search().Cancel();
    EXPECT_FALSE(Search().Busy());
    EXPECT_EQ(FFinished, 1);
    EXPECT_FALSE(Search().LastCheckSucceeded());
    EXPECT_EQ(Search().LastError(), "Download cancelled.");
    EXPECT_EQ(Search().DownThread(), nullptr);

    // The worker gives up on its own and ends; nothing of it reaches the search any more.
    ASSERT_TRUE(FUiThread.RunUntil([&] { return worker.expired(); }));
    EXPECT_EQ(FFinished, 1);
    EXPECT_EQ(Search().LastError(), "Download cancelled.");

    // Cancel when idle does nothing.
    Search().Cancel();
    EXPECT_EQ(FFinished, 1);
}

// The second check's own worker and the cancelled one run side by side; only the new one's result
// counts.
TEST_F(CheckTest, ANewCheckAbandonsNoWorkerOfItsOwn) {
    // A check started while idle cannot collide with an older worker: the older one was cancelled.
    Config().updateserverurl = FServer.Url("/slow.xml");
    Search().CheckNow();
    ASSERT_TRUE(FUiThread.RunUntil([this] { return FSlowStarted.load(); }));
    const std::weak_ptr<TDownThread> slow = Search().DownThread();
    Search().Cancel();

    Config().updateserverurl = FServer.Url("/update.xml");
    Search().CheckNow();
    WaitForCheck();
    ASSERT_TRUE(FUiThread.RunUntil([&] { return slow.expired(); }));
    // Two finishes: one from the cancel and one from the successful check.
    EXPECT_EQ(FFinished, 2);
    EXPECT_TRUE(Search().LastCheckSucceeded());
    EXPECT_THAT(Names(Search().Products()), ElementsAre("Bridge 6.20.0", "Book 2.1.0"));
}

TEST_F(CheckTest, DestroyedSearchHearsNothingFromItsWorker) {
    Config().updateserverurl = FServer.Url("/slow.xml");
    Search().CheckNow();
    ASSERT_TRUE(FUiThread.RunUntil([this] { return FSlowStarted.load(); }));
    const std::weak_ptr<TDownThread> worker = Search().DownThread();
    // Destroying the search while its worker still runs must not deliver any finish; FFinished
    // stays 0 after the worker has gone.
    FSearch.reset();
    ASSERT_TRUE(FUiThread.RunUntil([&] { return worker.expired(); }));
    EXPECT_EQ(FFinished, 0);
}

} // namespace
