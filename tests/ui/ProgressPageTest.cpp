// The progress page with its widgets, driven once through a real run: a package served on loopback,
// downloaded, installed by cvmsiexec and summed up in the status text; the button then hides the
// window. The bar keeps sizes beyond what an int holds in proportion.
#include "TPageFixture.h"
#include "core/uPaths.h"
#include "platform/linux/TLinuxShell.h"
#include "support/MsiPackages.h"
#include "support/THttpTestServer.h"
#include "ui/uProgress.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

using namespace cv;
using namespace cv::test;

namespace {

class ProgressPage : public TPageFixture<TWizardProgress> {
protected:
    // The fixture's own setup runs first. The page's shell is put into the services before the
    // page is shown, and its installer is the cvmsiexec given by CvMsiExecPath().
    void SetUp() override {
        TPageFixture::SetUp();
        Services().Shell = &FShell;
        ShowPage();
    }

    // A field, so the shell lives as long as the fixture. The services hold only a pointer to it.
    TLinuxShell FShell{{.Installer = CvMsiExecPath().string()}};
};

} // namespace

TEST_F(ProgressPage, ARunEndsWithItsSummaryAndFinishHidesTheWindow) {
    THttpTestServer server;
    const std::string package = ReadFileText(Package("sample-1.0"));
    // The route answers with the whole package from memory in one response. The captured string
    // and the server both live until the end of the test.
    server.Routes().Get("/sample.msi", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(package, "application/x-msi");
    });
    server.Start();
    // The update document lists a single product, whose URL points at the loopback server started
    // above.
    WriteDocumentText("<Products><Product><Name>Calvarin Sample</Name><UpgradeCode>" + SampleUpgradeCode +
                      "</UpgradeCode><Version>1.0.0</Version><URL>" + server.Url("/sample.msi") +
                      "</URL></Product></Products>");

    FPage->InitPage(Search().GetUpdates());
    // RunUntil pumps the UI thread until the run reports completed. A run that never completes
    // fails the test after 60 seconds instead of hanging it.
    ASSERT_TRUE(
        FUiThread.RunUntil([&] { return FPage->Run().State() == rsCompleted; }, std::chrono::seconds(60)));

    // The memo's first line names the start, and its last line holds the remaining count. That
    // count is 0 once the only listed package is installed.
    const QStringList lines = Child<QPlainTextEdit>("MemoStatus").toPlainText().split('\n');
    EXPECT_EQ(lines.first(), "Update procedure started.");
    EXPECT_TRUE(lines.contains("Installing Calvarin Sample 1.0.0... done.")) << lines.join('|').toStdString();
    EXPECT_EQ(lines.last(), "- Remaining: 0");
    // After completion the byte and speed labels are empty, the page is enabled again and no
    // override cursor is left.
    EXPECT_EQ(Child<QLabel>("LabelBytes").text(), "");
    EXPECT_EQ(Child<QLabel>("LabelSpeed").text(), "");
    EXPECT_TRUE(FPage->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the hourglass is gone after the installation";
    EXPECT_EQ(FHost.Header, "Update completed");

    // After completion the button reads Finish, and a click on it asks the host to hide the window
    // exactly once.
    auto& button = Child<QPushButton>("ButtonCancel");
    EXPECT_EQ(button.text(), "&Finish");
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(FHost.Hides, 1);
}

TEST_F(ProgressPage, ControlsCarryTheirNamesAndTheLabelsLeadToTheirControls) {
    EXPECT_EQ(Child<QLabel>("Label1").buddy(), &Child<QPlainTextEdit>("MemoStatus"));
    EXPECT_EQ(Child<QLabel>("Label2").buddy(), &Child<QProgressBar>("ProgressBar"));
    EXPECT_TRUE(Child<QPlainTextEdit>("MemoStatus").isReadOnly());
    EXPECT_EQ(Child<QPushButton>("ButtonCancel").text(), "&Cancel");
}

TEST_F(ProgressPage, BarKeepsSizesBeyondAnIntInProportion) {
    IProgressView& view = *FPage;
    // 5 GiB is 5368709120, far beyond the 2147483647 an int can hold. Only the ratio value/maximum
    // is checked, so the page may scale both numbers as long as half the total reads as 0.5 and
    // the full total fills the bar.
    const std::int64_t total = 5LL * 1024 * 1024 * 1024;
    view.SetProgressMax(total);
    view.SetProgressPosition(total / 2);
    const auto& bar = Child<QProgressBar>("ProgressBar");
    EXPECT_NEAR(static_cast<double>(bar.value()) / bar.maximum(), 0.5, 1e-6);
    view.SetProgressPosition(total);
    EXPECT_EQ(bar.value(), bar.maximum());
}

TEST_F(ProgressPage, StatusLinesKeepAnEmptyFirstLineAndAppendToTheLastOne) {
    IProgressView& view = *FPage;
    // The first append, with no line yet, starts the first line, and the second append joins onto
    // it, giving "first more".
    view.AppendToLastLine("first");
    view.AppendToLastLine(" more");
    // An empty line still counts as a line. After ClearStatus, an empty first line is kept rather
    // than dropped.
    view.AddStatusLine("");
    view.AddStatusLine("last");
    EXPECT_EQ(view.StatusLines(), (std::vector<std::string>{"first more", "", "last"}));
    view.ClearStatus();
    EXPECT_TRUE(view.StatusLines().empty());
    view.AddStatusLine("");
    EXPECT_EQ(view.StatusLines(), std::vector<std::string>{""});
}
