/*
 * Checks how an HTTP worker obtains credentials: from the prompt, from the credential cache keyed
 * by server, or for a proxy from the configuration. ServeProtected answers the document only after
 * a valid Basic or Digest login for alice in realm "cv". Some tests call AskForCredentials
 * directly to see what is returned and cached.
 */
#include "TDownThreadFixture.h"

#include "support/THttpTestServer.h"
#include "support/TProxyTestServer.h"

using namespace cv;
using namespace cv::test;

namespace {

class HttpAuthenticationTest : public TDownThreadFixture {
protected:
    void ServeProtected(THttpTestServer& server, bool digest) {
        // The document is set only when the check passes. Otherwise the response is left to
        // CheckDigest or CheckBasic.
        server.Routes().Get("/update.xml", [digest](const httplib::Request& req, httplib::Response& res) {
            if (digest ? CheckDigest(req, res, "cv", "alice", "wonder")
                       : CheckBasic(req, res, "cv", "alice", "wonder"))
                res.set_content("<Products/>", "text/xml");
        });
        server.Start();
    }
};

// The %s is filled with the server key, which is passed separately as MessageArgument.
const std::string PromptMessage = "The server %s requires authentication. Please provide your credentials.";

} // namespace

TEST_F(HttpAuthenticationTest, DigestServerIsAnsweredFromThePromptThenFromTheCache) {
    THttpTestServer server;
    ServeProtected(server, true);
    Config().docstore.username = "alice";
    // The third argument asks for the answer to be remembered, which fills the cache that the
    // second run relies on.
    FPrompt.AnswerOk("alice", "wonder", true);

    const TWorkerRun first = Run(Worker(server.Url("/update.xml")));

    EXPECT_EQ(first.ResultCode, 200);
    EXPECT_EQ(ReadFileText(File()), "<Products/>");
    ASSERT_EQ(FPrompt.Asked.size(), 1u);
    EXPECT_EQ(FPrompt.Asked[0].Message, PromptMessage);
    EXPECT_EQ(FPrompt.Asked[0].MessageArgument, "http://127.0.0.1");
    EXPECT_EQ(FPrompt.Asked[0].UserName, "alice");
    // The prompt ran on the test's own thread.
    EXPECT_EQ(FPrompt.AskedOn[0], std::this_thread::get_id());

    // Remembered: the next transfer from the same server asks nobody.
    const TWorkerRun second = Run(Worker(server.Url("/update.xml"), "again.xml"));
    EXPECT_EQ(second.ResultCode, 200);
    EXPECT_EQ(FPrompt.Asked.size(), 1u);
    EXPECT_TRUE(ErrorLines().empty());
}

TEST_F(HttpAuthenticationTest, WrongCachedCredentialsAreDroppedAndTheNextAttemptAsks) {
    THttpTestServer server;
    ServeProtected(server, false);
    SaveCredentials("http://127.0.0.1", "alice", "stale");
    // Clears the log after saving, so only the run's own error lines are counted.
    FLog.Reset();
    FPrompt.AnswerOk("alice", "wonder");

    const std::string url = server.Url("/update.xml");
    const TWorkerRun run = Run(Worker(url));

    EXPECT_EQ(run.ResultCode, 200);
    // The stale cached pair is tried first and draws one 401, logged once. Only then is the prompt
    // shown, once.
    EXPECT_EQ(FPrompt.Asked.size(), 1u) << "the refused cached credentials are offered without a prompt";
    EXPECT_EQ(ErrorLines(), std::vector<std::string>{"uDownThread.Execute: Error getting " + url +
                                                     ": HTTP/1.1 401 Unauthorized"});
    std::string user;
    std::string password;
    // The refused entry is dropped from the cache, and the fresh answer was not asked to be
    // remembered, so nothing is found.
    EXPECT_FALSE(LoadCredentials("http://127.0.0.1", user, password))
        << "not remembered: the cache stays empty";
}

TEST_F(HttpAuthenticationTest, DeclinedPromptFailsEveryAttemptWith401) {
    THttpTestServer server;
    ServeProtected(server, true);

    const TWorkerRun run = Run(Worker(server.Url("/update.xml")));

    EXPECT_TRUE(run.Finished);
    EXPECT_EQ(run.ResultCode, 0);
    EXPECT_EQ(run.ErrorText, "HTTP/1.1 401 Unauthorized");
    // No answer is queued, so every prompt is declined. Each of the three attempts prompts once,
    // fails with 401 and logs one line, leaving an empty file.
    EXPECT_EQ(FPrompt.Asked.size(), 3u);
    EXPECT_EQ(ErrorLines().size(), 3u);
    EXPECT_EQ(ReadFileText(File()), "");
}

TEST_F(HttpAuthenticationTest, RememberedAnswerWithoutUserNameIsStoredUnderUserNameText) {
    auto worker = Worker("http://files.example.com/x.msi");
    FPrompt.AnswerOk("", "secret", true);
    std::string user;
    std::string password;

    EXPECT_TRUE(worker->AskForCredentials(user, password));

    // An answer with no user name comes back, and is cached, under the text "User name:".
    EXPECT_EQ(user, "User name:");
    EXPECT_EQ(password, "secret");
    std::string cachedUser;
    std::string cachedPassword;
    EXPECT_TRUE(LoadCredentials("http://files.example.com", cachedUser, cachedPassword));
    EXPECT_EQ(cachedUser, "User name:");
    EXPECT_EQ(cachedPassword, "secret");
}

TEST_F(HttpAuthenticationTest, CredentialsCachedForAnotherUserAreNotUsed) {
    auto worker = Worker("http://files.example.com/x.msi");
    SaveCredentials("http://files.example.com", "bob", "bobs");
    Config().docstore.username = "alice";
    FPrompt.AnswerOk("alice", "alices");
    std::string user = "alice";
    std::string password;

    // A cache entry for bob is ignored when alice is the user, so the prompt is shown with her
    // name.
    EXPECT_TRUE(worker->AskForCredentials(user, password));

    ASSERT_EQ(FPrompt.Asked.size(), 1u);
    EXPECT_EQ(FPrompt.Asked[0].UserName, "alice");
    EXPECT_EQ(user, "alice");
    EXPECT_EQ(password, "alices");
}

TEST_F(HttpAuthenticationTest, ProxyWithBasicAuthentication) {
    THttpTestServer server;
    server.Routes().Get("/update.xml", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<Products/>", "text/xml");
    });
    server.Start();
    TProxyTestServer proxy("proxyuser", "proxypass");
    Config().updateuseproxy = true;
    Config().updateproxyurl = "127.0.0.1";
    Config().updateproxyport = proxy.Port();
    Config().updateuseproxyauth = true;
    Config().updateproxyusername = "proxyuser";

    // The right proxy password lets exactly one request reach the server, carrying a Via header.
    // The wrong one stops at the proxy, so the server's request count does not change.
    for (const std::string password : {"proxypass", "wrong"}) {
        Config().updateproxypassword = password;
        const bool right = password == "proxypass";
        const std::size_t before = server.Requests().size();

        const TWorkerRun run = Run(Worker(server.Url("/update.xml")));

        EXPECT_EQ(run.ResultCode, right ? 200 : 0) << password;
        if (right) {
            ASSERT_EQ(server.Requests().size(), before + 1);
            EXPECT_NE(server.Requests().back().Headers.count("Via"), 0u)
                << "the request went through the proxy";
        } else {
            EXPECT_EQ(server.Requests().size(), before);
            EXPECT_FALSE(run.ErrorText.empty());
        }
    }
}
