/*
 * Runs download workers against a local FTP test server in several setups: anonymous or
 * account-only login, with or without size replies, and with a per-login home folder. The checks
 * cover the stored bytes, the announced totals, the credentials prompt and the error log. Put
 * writes a file below the server root, creating its folders first.
 */
#include "TDownThreadFixture.h"

#include "support/TFtpTestServer.h"
#include "support/THttpTestServer.h"

using namespace cv;
using namespace cv::test;

namespace {

class FtpDownloadTest : public TDownThreadFixture {
protected:
    static void Put(const TFtpTestServer& server, const std::string& name, const std::string& content) {
        std::filesystem::create_directories((server.Root() / name).parent_path());
        WriteFileText(server.Root() / name, content);
    }
};

// A server that gives no size for files, so the worker gets no total from it.
TFtpTestOptions WithoutSize() {
    TFtpTestOptions options;
    options.NoSize = true;
    return options;
}

// No anonymous login; the account carol with the password pw.
TFtpTestOptions AccountOnly() {
    TFtpTestOptions options;
    options.Anonymous = false;
    options.Users = {{"carol", "pw"}};
    return options;
}

} // namespace

TEST_F(FtpDownloadTest, AnonymousRetrievalInBinaryWithTheSizeAsTotal) {
    TFtpTestServer server;
    // The trailing CR and LF bytes would be altered by a text-mode transfer, so equal content
    // proves a binary transfer.
    const std::string content = PatternBytes(0, 300 * 1024) + "\r\n\n\r";
    Put(server, "pub/setup.msi", content);

    // The same server serves both schemes. Each pass expects the exact byte count as its single
    // begin total and no prompt.
    for (const std::string scheme : {"ftp", "ftps"}) {
        const std::string url = scheme + "://127.0.0.1:" + std::to_string(server.Port()) + "/pub/setup.msi";
        const TWorkerRun run = Run(Worker(url));

        EXPECT_TRUE(run.Finished) << scheme;
        EXPECT_EQ(run.ResultCode, 200) << scheme;
        EXPECT_EQ(run.Begins, std::vector<std::int64_t>{static_cast<std::int64_t>(content.size())}) << scheme;
        EXPECT_FALSE(run.Work.empty());
        EXPECT_TRUE(ReadFileText(File()) == content) << scheme;
        EXPECT_TRUE(FPrompt.Asked.empty());
    }
    EXPECT_TRUE(ErrorLines().empty());
}

TEST_F(FtpDownloadTest, ServerWithoutSizeGivesMinusOneExceptForTheDocument) {
    TFtpTestServer server(WithoutSize());
    Put(server, "pub/setup.msi", "package");
    Put(server, "update.xml", "<Products/>");

    const TWorkerRun package = Run(Worker(server.Url("/pub/setup.msi")));
    EXPECT_EQ(package.ResultCode, 200);
    // Without a size the package announces -1, while the document run announces 0.
    EXPECT_EQ(package.Begins, std::vector<std::int64_t>{-1});

    const TWorkerRun document = Run(Worker(server.Url("/update.xml")));
    EXPECT_EQ(document.ResultCode, 200);
    EXPECT_EQ(document.Begins, std::vector<std::int64_t>{0});
    EXPECT_EQ(ReadFileText(File()), "<Products/>");
}

TEST_F(FtpDownloadTest, RefusedAnonymousLoginFallsBackToAskedCredentials) {
    TFtpTestServer server(AccountOnly());
    Put(server, "pub/setup.msi", "package");
    Config().docstore.username = "carol";
    FPrompt.AnswerOk("carol", "pw");

    const TWorkerRun run = Run(Worker(server.Url("/pub/setup.msi")));

    EXPECT_EQ(run.ResultCode, 200);
    EXPECT_EQ(ReadFileText(File()), "package");
    ASSERT_EQ(FPrompt.Asked.size(), 1u);
    // The prompt names the server without its port. It gets an empty user name even though a
    // configured user name is set.
    EXPECT_EQ(FPrompt.Asked[0].MessageArgument, "ftp://127.0.0.1");
    EXPECT_EQ(FPrompt.Asked[0].UserName, "") << "the FTP request hands in no user name";
    EXPECT_TRUE(ErrorLines().empty());
}

TEST_F(FtpDownloadTest, DeclinedPromptEndsWithoutASecondLogin) {
    TFtpTestServer server(AccountOnly());
    Put(server, "pub/setup.msi", "package");
    FPrompt.AnswerCancel();

    const std::string url = server.Url("/pub/setup.msi");
    const TWorkerRun run = Run(Worker(url));

    EXPECT_TRUE(run.Finished);
    EXPECT_EQ(run.ResultCode, 0);
    EXPECT_FALSE(run.ErrorText.empty());
    // One prompt and one error line: declining ends the run without further attempts, unlike the
    // three prompts of a declined HTTP prompt.
    EXPECT_EQ(FPrompt.Asked.size(), 1u);
    EXPECT_EQ(ErrorLines(),
              std::vector<std::string>{"uDownThread.Execute: Error getting " + url + ": " + run.ErrorText});
}

TEST_F(FtpDownloadTest, CredentialsThatFailAreLoggedOnce) {
    TFtpTestServer server(AccountOnly());
    Put(server, "pub/setup.msi", "package");
    FPrompt.AnswerOk("carol", "wrong");

    const std::string url = server.Url("/pub/setup.msi");
    const TWorkerRun run = Run(Worker(url));

    EXPECT_EQ(run.ResultCode, 0);
    EXPECT_EQ(ErrorLines(),
              std::vector<std::string>{"uDownThread.Execute: Error getting " + url + ": " + run.ErrorText});
}

// Servers that put each login into a home folder: the URL's path still names the file from the
// server's root, for the anonymous login and for one with credentials alike.
TEST_F(FtpDownloadTest, PathIsTakenFromTheServersRootNotFromTheLoginFolder) {
    for (const bool anonymous : {true, false}) {
        SCOPED_TRACE(anonymous ? "anonymous" : "account");
        // Both servers place the login in home/carol, where files of the same names hold different
        // content.
        TFtpTestOptions options = anonymous ? TFtpTestOptions{} : AccountOnly();
        options.LoginFolder = "home/carol";
        TFtpTestServer server(options);
        // The same names below the login folder hold other content of another size.
        for (const std::string& folder : {std::string(), options.LoginFolder + "/"}) {
            const std::string mark = folder.empty() ? "root" : "login folder";
            Put(server, folder + "update.xml", "<Products><!-- " + mark + " --></Products>");
            Put(server, folder + "pub/setup.msi", "package from the " + mark);
        }
        // An answer is queued before each run for the account login.
        if (!anonymous)
            FPrompt.AnswerOk("carol", "pw");
        const TWorkerRun document = Run(Worker(server.Url("/update.xml")));
        EXPECT_EQ(document.ResultCode, 200);
        EXPECT_EQ(ReadFileText(File()), "<Products><!-- root --></Products>");

        if (!anonymous)
            FPrompt.AnswerOk("carol", "pw");
        const TWorkerRun package = Run(Worker(server.Url("/pub/setup.msi")));
        EXPECT_EQ(package.ResultCode, 200);
        EXPECT_EQ(ReadFileText(File()), "package from the root");
        // 21 is the length of "package from the root". The login folder's copy is longer, so the
        // total also comes from the root file.
        EXPECT_EQ(package.Begins, std::vector<std::int64_t>{21});
    }
    EXPECT_TRUE(ErrorLines().empty());
}
