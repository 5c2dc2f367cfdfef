// cvdemo-server as the demo and the transfer tests meet it: the real program on a loopback port.
#include "DemoServerProcess.h"
#include "HttpTestClient.h"
#include "support/TTempProfile.h"
#include "support/TTestCertificate.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <csignal>

namespace cv::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Written beside the served folder, never inside it; a reply that contains this text shows that a
// path got out.
const std::string SecretText = "outside the served folder";

class DemoServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(Site() / "sub");
        WriteFileText(Site() / "update.xml", "<Products></Products>\n");
        // Byte i is (i*7)%256, so i=37 gives 3. Because 7 is odd, every run of 256 bytes holds all
        // byte values, zero included, and any truncation or rewriting of the body shows up.
        for (int i = 0; i < 300000; ++i)
            FLarge += static_cast<char>((i * 7) % 256);
        WriteFileText(Site() / "sub" / "package.msi", FLarge);
        WriteFileText(FTemp.Path() / "secret.txt", SecretText);
        fs::create_symlink(FTemp.Path() / "secret.txt", Site() / "link.txt");
    }

    fs::path Site() const { return FTemp.Path() / "site"; }

    TTempDir FTemp;
    std::string FLarge;
};

TEST_F(DemoServerTest, ServesFilesWhateverTheQuery) {
    // Only the folder is given, so the port is the one the server announces.
    TDemoServer server({Site().string()});
    httplib::Client client("127.0.0.1", server.Port());
    const struct {
        std::string Target;
        std::string Expected;
    } cases[] = {
        {"/update.xml", "<Products></Products>\n"},
        {"/update.xml?client=com.calvarin.updater.olcv1&version=1.0.0.1", "<Products></Products>\n"},
        {"/sub/package.msi", FLarge},
        {"/sub/package.msi?client=com.calvarin.updater.olcv1&version=1.0.0.1", FLarge},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Target);
        const auto reply = client.Get(c.Target.c_str());
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 200);
        // EXPECT_TRUE keeps a mismatch from printing 300000 bytes twice; only the size is shown.
        EXPECT_TRUE(reply->body == c.Expected) << "body of " << reply->body.size() << " bytes";
    }
    // One line per request, flushed while the server still runs.
    EXPECT_TRUE(server.WaitForLogLine("GET /update.xml 200 22"));
    EXPECT_TRUE(
        server.WaitForLogLine("GET /update.xml?client=com.calvarin.updater.olcv1&version=1.0.0.1 200 22"));
    EXPECT_TRUE(server.WaitForLogLine("GET /sub/package.msi 200 300000"));
}

TEST_F(DemoServerTest, AnswersMissingFilesAndFoldersWith404) {
    TDemoServer server({Site().string()});
    httplib::Client client("127.0.0.1", server.Port());
    // Folders, including the root, get 404 like missing files, so no listing is ever served.
    for (const char* target : {"/missing.xml", "/missing.xml?client=x", "/sub", "/sub/", "/"}) {
        SCOPED_TRACE(target);
        const auto reply = client.Get(target);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 404);
    }
    // The last field is the body size, as 22 is for update.xml above.
    EXPECT_TRUE(server.WaitForLogLine("GET /missing.xml 404 10"));
}

TEST_F(DemoServerTest, RefusesPathsLeadingOutOfTheFolder) {
    TDemoServer server({Site().string()});
    // Plain and percent-encoded dots in either case, encoded slashes and backslashes, an encoded
    // NUL and a symlink; RawGet sends each target unchanged.
    for (const char* target :
         {"/../secret.txt", "/%2e%2e/secret.txt", "/sub/../../secret.txt", "/sub/%2E%2E/%2e%2e/secret.txt",
          "/..%2fsecret.txt", "/%2e%2e%2fsecret.txt", "/link.txt", "/%2f..%2fsecret.txt",
          "/sub/..%5c..%5csecret.txt", "/update.xml%00/../../secret.txt"}) {
        SCOPED_TRACE(target);
        const TRawReply reply = RawGet(server.Port(), target);
        // Any 4xx status will do; the checks that matter are that it is a client error and that
        // the secret appears nowhere in the reply, headers included.
        EXPECT_GE(reply.Status, 400);
        EXPECT_LT(reply.Status, 500);
        EXPECT_EQ(reply.Text.find(SecretText), std::string::npos);
    }
    // After all those attempts the server still serves ordinary files.
    EXPECT_EQ(RawGet(server.Port(), "/update.xml").Status, 200);
}

TEST_F(DemoServerTest, BasicAuthenticationNeedsTheRightCredentials) {
    // The password holds a colon, so it checks that the Basic credentials are split at the first
    // colon and the rest is taken as the password.
    TDemoServer server({"--user", "demo", "--password", "s3cret:x", Site().string()});
    const struct {
        const char* User;
        const char* Password;
        int Status;
    } cases[] = {
        {nullptr, nullptr, 401}, {"demo", "wrong", 401},    {"other", "s3cret:x", 401},
        {"demo", "s3cret", 401}, {"demo", "S3CRET:X", 401}, {"demo", "s3cret:x", 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.User ? std::string(c.User) + ":" + c.Password : "no credentials");
        // A fresh client for each case, so credentials set for one case never reach the next.
        httplib::Client client("127.0.0.1", server.Port());
        if (c.User)
            client.set_basic_auth(c.User, c.Password);
        const auto reply = client.Get("/update.xml?client=com.calvarin.updater.olcv1&version=1");
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, c.Status);
        // Each refusal must carry the Basic challenge with the server's realm.
        if (c.Status == 401)
            EXPECT_EQ(reply->get_header_value("WWW-Authenticate"), "Basic realm=\"cvdemo-server\"");
        else
            EXPECT_EQ(reply->body, "<Products></Products>\n");
    }
    // Without credentials nothing is revealed, not even whether a file exists.
    EXPECT_EQ(RawGet(server.Port(), "/missing.xml").Status, 401);
}

TEST_F(DemoServerTest, ServesHttpsWithTheGivenCertificate) {
    // Provides a certificate, its key and the CA file that signed it.
    const TTestCertificate certificate;
    TDemoServer server(
        {"--cert", certificate.CertificateFile(), "--key", certificate.KeyFile(), Site().string()});
    // The https in the base URL comes from the https branch of the announcement pattern.
    EXPECT_EQ(server.BaseUrl(), "https://127.0.0.1:" + std::to_string(server.Port()) + "/");

    httplib::SSLClient client("127.0.0.1", server.Port());
    client.set_ca_cert_path(certificate.CAFile().c_str());
    // Verification against the test CA fails unless the server presents the certificate it was
    // given.
    client.enable_server_certificate_verification(true);
    const auto reply = client.Get("/sub/package.msi?client=com.calvarin.updater.olcv1");
    ASSERT_TRUE(reply) << httplib::to_string(reply.error());
    EXPECT_EQ(reply->status, 200);
    EXPECT_TRUE(reply->body == FLarge);

    // Plain HTTP on the TLS port gets no page.
    httplib::Client plain("127.0.0.1", server.Port());
    // Timeouts keep a server that is waiting for a TLS handshake from stalling the test.
    plain.set_connection_timeout(5s);
    plain.set_read_timeout(5s);
    const auto refused = plain.Get("/update.xml");
    // Either no reply at all or a status other than 200 passes.
    EXPECT_TRUE(!refused || refused->status != 200);
}

TEST_F(DemoServerTest, RefusesACertificateThatDoesNotFit) {
    const std::string bad = (FTemp.Path() / "bad.pem").string();
    // The same unusable file serves as both certificate and key; the expected exit code 1 is apart
    // from the 2 given for a bad command line.
    WriteFileText(bad, "not a certificate\n");
    EXPECT_EQ(
        RunProgram({DemoServerProgram().string(), "--cert", bad, "--key", bad, Site().string()}).ExitCode, 1);
}

TEST_F(DemoServerTest, StopsAfterTheTimeLimit) {
    // A limit of half a second; the server must log why it stopped and then exit with 0.
    TDemoServer server({"--time-limit", "0.5", Site().string()});
    EXPECT_TRUE(server.WaitForLogLine("stopped: time limit reached"));
    EXPECT_EQ(server.Process().Wait(30s), std::optional<int>(0));
}

TEST_F(DemoServerTest, StopsCleanlyOnSigtermAndSigint) {
    // Each signal gets a fresh server, because the first one has ended by the time of the next
    // pass.
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        TDemoServer server({Site().string()});
        // A served request first, so the worker threads exist when the signal comes.
        ASSERT_EQ(RawGet(server.Port(), "/update.xml").Status, 200);
        server.Process().Signal(signal);
        EXPECT_EQ(server.Process().Wait(30s), std::optional<int>(0));
    }
}

TEST_F(DemoServerTest, WritesItsPortToThePortFile) {
    const fs::path portFile = FTemp.Path() / "port";
    TDemoServer server({"--port-file", portFile.string(), Site().string()});
    // The port file holds the port as text followed by a newline.
    EXPECT_EQ(ReadFileText(portFile), std::to_string(server.Port()) + "\n");
    EXPECT_EQ(server.BaseUrl(), "http://127.0.0.1:" + std::to_string(server.Port()) + "/");
}

TEST_F(DemoServerTest, RejectsABadCommandLineWithExitCode2) {
    const std::string site = Site().string();
    const std::vector<std::vector<std::string>> cases = {
        {},
        {site, site},
        {"--port", "x", site},
        {"--port", "70000", site},
        {"--port", "-1", site},
        {"--port"},
        {"--bind", "0.0.0.0", site},
        {"--bind", "192.168.1.10", site},
        {"--bind", "localhost", site},
        {"--bind", "::", site},
        {"--user", "demo", site},
        {"--password", "x", site},
        {"--user", "a:b", "--password", "x", site},
        {"--cert", "cert.pem", site},
        {"--time-limit", "0", site},
        {"--time-limit", "soon", site},
        {"--base-url-token", "", site},
        {"--frobnicate", site},
        {(FTemp.Path() / "no-such-folder").string()},
    };
    for (const auto& args : cases) {
        std::vector<std::string> argv{DemoServerProgram().string()};
        std::string shown;
        for (const auto& arg : args) {
            argv.push_back(arg);
            // Brackets around each argument make an empty argument, or one with spaces, visible in
            // the trace.
            shown += "[" + arg + "]";
        }
        SCOPED_TRACE(shown);
        const TProgramResult result = RunProgram(argv);
        EXPECT_EQ(result.ExitCode, 2);
        EXPECT_EQ(result.Output, ""); // the complaint and the usage go to standard error
    }
    const TProgramResult help = RunProgram({DemoServerProgram().string(), "--help"});
    EXPECT_EQ(help.ExitCode, 0);
    // rfind at position 0 tests for a prefix: the help text must start with the usage line on
    // standard output, and the exit code is 0.
    EXPECT_EQ(help.Output.rfind("usage: cvdemo-server", 0), 0u);
}

} // namespace
} // namespace cv::test
