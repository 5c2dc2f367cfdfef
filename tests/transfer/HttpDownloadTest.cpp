/*
 * Drives the download worker against a local HTTP or HTTPS server through the fixture's Run, which
 * attaches recording handlers, starts the worker and pumps the UI thread until the worker frees
 * itself. Each test registers its server routes, starts the server and then runs a worker. It
 * checks the recorded run, the bytes in the target file, the server's request log and the captured
 * ERROR and WARNING lines. Tests that loop over cases build a fresh server for each case and reset
 * the log, so the counts they check belong to that case alone.
 */
#include "TDownThreadFixture.h"

#include "support/THttpTestServer.h"

#include <atomic>

using namespace cv;
using namespace cv::test;

namespace {

class HttpDownloadTest : public TDownThreadFixture {};

// The client query that is appended to every requested URL. The configured product version follows
// it, as the first test's expected target shows.
const std::string Query = "?client=com.calvarin.updater.olcv1&version=";

} // namespace

TEST_F(HttpDownloadTest, WritesTheBodyAndReportsTotalAndProgressOnTheUiThread) {
    // 3 MiB plus 17 bytes is 3145745, which is not a multiple of 1024.
    const std::uint64_t size = 3 * 1024 * 1024 + 17;
    THttpTestServer server;
    server.Routes().Get("/pkg/setup.msi",
                        [&](const httplib::Request&, httplib::Response& res) { ServePattern(res, size); });
    server.Start();
    // This is set before the worker is created, because the request target checked below has to
    // end with this version.
    Config().productversion = "2.1.0";

    const TWorkerRun run = Run(Worker(server.Url("/pkg/setup.msi")));

    EXPECT_TRUE(run.Finished);
    EXPECT_EQ(run.ResultCode, 200);
    EXPECT_EQ(run.ErrorText, "");
    EXPECT_TRUE(run.AllOnUiThread);
    // There is exactly one begin, and its total is the full body size.
    EXPECT_EQ(run.Begins, std::vector<std::int64_t>{static_cast<std::int64_t>(size)});
    ASSERT_FALSE(run.Work.empty());
    // Progress never goes backwards, and the last report equals the whole size.
    EXPECT_TRUE(std::is_sorted(run.Work.begin(), run.Work.end()));
    EXPECT_EQ(run.Work.back(), static_cast<std::int64_t>(size));
    // This is compared with == inside EXPECT_TRUE, so a mismatch does not print megabytes of
    // content.
    EXPECT_TRUE(ReadFileText(File()) == PatternBytes(0, size));
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Target, "/pkg/setup.msi" + Query + "2.1.0");
    EXPECT_TRUE(ErrorLines().empty());
}

TEST_F(HttpDownloadTest, ClientQueryFollowsAQueryOfTheUrl) {
    THttpTestServer server;
    server.Start();

    // No route is registered and the run's result is ignored; only the target that reached the
    // server is checked.
    Run(Worker(server.Url("/get?id=5")));

    // The test server refuses a target holding "?" twice; what matters is what was asked for.
    const auto requests = server.Requests();
    ASSERT_FALSE(requests.empty());
    // The client query is appended to the URL's own query unchanged, with its own leading '?'.
    EXPECT_EQ(requests[0].Target, "/get?id=5" + Query);
}

TEST_F(HttpDownloadTest, ErrorStatusFailsThreeTimesWithTheStatusLine) {
    struct Case {
        int status;
        std::string statusLine;
    };
    // Every status here, the redirect included, counts as a failed attempt. Each case gives three
    // requests, three identical ERROR lines, a result code of 0 and the status line as ErrorText.
    for (const Case& c : {Case{404, "HTTP/1.1 404 Not Found"},
                          Case{500, "HTTP/1.1 500 Internal Server Error"}, Case{302, "HTTP/1.1 302 Found"}}) {
        THttpTestServer server;
        server.Routes().Get("/missing.msi", [&](const httplib::Request&, httplib::Response& res) {
            res.status = c.status;
            // The 302 carries a Location header. The count of exactly three requests to this path
            // shows that the worker does not follow it.
            if (c.status == 302)
                res.set_header("Location", "/elsewhere.msi");
            res.set_content("error page", "text/html");
        });
        server.Start();
        // The log is reset for each case, so only this case's three lines are compared below.
        FLog.Reset();

        const std::string url = server.Url("/missing.msi");
        const TWorkerRun run = Run(Worker(url));

        EXPECT_TRUE(run.Finished);
        EXPECT_EQ(run.ResultCode, 0);
        EXPECT_EQ(run.ErrorText, c.statusLine);
        EXPECT_EQ(ErrorLines(), std::vector<std::string>(3, "uDownThread.Execute: Error getting " + url +
                                                                ": " + c.statusLine));
        EXPECT_EQ(server.Requests().size(), 3u);
        // The body of an error response never reaches the target file.
        EXPECT_EQ(ReadFileText(File()), "") << "the error page is not the file";
    }
}

TEST_F(HttpDownloadTest, AttemptThatBreaksOffIsReplacedByTheNextOne) {
    const std::uint64_t size = 1024 * 1024;
    struct Case {
        const char* name;
        std::uint64_t firstSize;
        std::uint64_t firstBreak;
    };
    // The second case leaves more bytes behind than the whole file has: they must not survive.
    for (const Case& c :
         {Case{"shorter first attempt", size, size / 2}, Case{"longer first attempt", 3 * size, 2 * size}}) {
        SCOPED_TRACE(c.name);
        std::atomic<int> calls{0};
        THttpTestServer server;
        server.Routes().Get("/doc.xml", [&](const httplib::Request&, httplib::Response& res) {
            // Only the first request gets the broken response; the second gets the full body, so
            // the run ends after two calls.
            if (++calls == 1)
                ServePattern(res, c.firstSize, c.firstBreak);
            else
                ServePattern(res, size);
        });
        server.Start();
        FLog.Reset();

        const std::string url = server.Url("/doc.xml");
        const TWorkerRun run = Run(Worker(url));

        EXPECT_EQ(run.ResultCode, 200);
        EXPECT_EQ(run.ErrorText, "");
        EXPECT_EQ(calls, 2);
        // A size of exactly 1 MiB shows that the second attempt truncated whatever the first one
        // left behind.
        EXPECT_EQ(std::filesystem::file_size(File()), size);
        EXPECT_TRUE(ReadFileText(File()) == PatternBytes(0, size));
        const auto errors = ErrorLines();
        // There is one ERROR line, for the broken attempt. Only its prefix is fixed, because the
        // reason after the URL depends on how the connection broke.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].rfind("uDownThread.Execute: Error getting " + url + ": ", 0), 0u) << errors[0];
    }
}

TEST_F(HttpDownloadTest, FileAlreadyAtTheTargetIsReplacedWhole) {
    struct Case {
        const char* name;
        bool serve;
        std::string expected;
    };
    for (const Case& c : {Case{"download", true, "new"}, Case{"error page", false, ""}}) {
        SCOPED_TRACE(c.name);
        // 100000 bytes already sit at the target. A served "new" replaces them, and a 404 leaves
        // an empty file rather than the old bytes.
        WriteFileText(File(), std::string(100000, 'x'));
        THttpTestServer server;
        server.Routes().Get("/setup.msi", [&](const httplib::Request&, httplib::Response& res) {
            res.status = c.serve ? 200 : 404;
            res.set_content(c.serve ? "new" : "error page", "text/plain");
        });
        server.Start();

        Run(Worker(server.Url("/setup.msi")));

        EXPECT_EQ(ReadFileText(File()), c.expected);
    }
}

TEST_F(HttpDownloadTest, FileThatCannotBeCreatedEndsWithoutARequest) {
    THttpTestServer server;
    server.Start();
    const std::string url = server.Url("/x.msi");

    // The target path passes through a folder that does not exist, so creating the file fails
    // before any connection is made.
    const TWorkerRun run = Run(Worker(url, (File() / "missing-folder" / "x.msi").string()));

    EXPECT_TRUE(run.Finished);
    EXPECT_EQ(run.ResultCode, 0);
    EXPECT_NE(run.ErrorText.find("Cannot create file"), std::string::npos) << run.ErrorText;
    // There is a single ERROR line, not three as for HTTP errors, and the server sees no request.
    ASSERT_EQ(ErrorLines().size(), 1u);
    EXPECT_EQ(ErrorLines()[0], "uDownThread.Execute: Error getting " + url + ": " + run.ErrorText);
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(HttpDownloadTest, PreferIPv6ChoosesTheAddressFamily) {
    // The server listens only on the IPv6 loopback address.
    THttpTestServer server("::1");
    server.Routes().Get(
        "/six", [](const httplib::Request&, httplib::Response& res) { res.set_content("6", "text/plain"); });
    server.Start();

    TDownSettings settings = Settings();
    settings.PreferIPv6 = true;
    const TWorkerRun six = Run(Worker(server.Url("/six"), settings));
    EXPECT_EQ(six.ResultCode, 200);
    EXPECT_EQ(ReadFileText(File()), "6");

    // The same settings object is reused with only the address preference flipped.
    settings.PreferIPv6 = false;
    const TWorkerRun four = Run(Worker(server.Url("/six"), settings));
    EXPECT_EQ(four.ResultCode, 0) << "an IPv6 address cannot be reached over IPv4";
    // Only the IPv6 run reached the server.
    EXPECT_EQ(server.Requests().size(), 1u);
}

TEST_F(HttpDownloadTest, HttpsVerifiesCertificateAndHostName) {
    TTestCertificate right;
    TTestCertificate wrongHost("DNS:other.invalid");
    struct Case {
        const TTestCertificate* served;
        bool trustTestCA;
        bool insecure;
        bool succeeds;
    };
    // The cases are: a trusted CA succeeds; no trusted CA fails; a certificate for another host
    // name fails even with the CA trusted; and no trusted CA with insecuretls on succeeds.
    for (const Case& c : {Case{&right, true, false, true}, Case{&right, false, false, false},
                          Case{&wrongHost, true, false, false}, Case{&right, false, true, true}}) {
        THttpTestServer server(*c.served);
        server.Routes().Get("/update.xml", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<Products/>", "text/xml");
        });
        server.Start();
        // insecuretls is assigned in every case, so no case inherits the previous case's setting.
        Config().insecuretls = c.insecure;
        FLog.Reset();

        TDownSettings settings = Settings();
        if (c.trustTestCA)
            settings.TrustedCertificates = right.CAFile();
        const TWorkerRun run = Run(Worker(server.Url("/update.xml"), settings));

        EXPECT_EQ(run.ResultCode, c.succeeds ? 200 : 0);
        EXPECT_EQ(ReadFileText(File()), c.succeeds ? "<Products/>" : "");
        // A failed TLS check is retried like an HTTP error, giving three ERROR lines.
        EXPECT_EQ(ErrorLines().size(), c.succeeds ? 0u : 3u);
        if (!c.succeeds) {
            EXPECT_FALSE(run.ErrorText.empty());
        }
        const auto warnings = FLog.Lines("WARNING");
        // Exactly one WARNING line appears, and only when verification is switched off.
        EXPECT_EQ(warnings.size(), c.insecure ? 1u : 0u);
        if (c.insecure && !warnings.empty()) {
            EXPECT_NE(warnings[0].find("TLS certificate verification is off"), std::string::npos);
        }
    }
}
