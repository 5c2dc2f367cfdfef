// The credentials prompt as the user meets it: the message with the server, the fields, the
// remember box, and OK, Cancel and Escape.
#include "core/uConfig.h"
#include "support/TQtTestApplication.h"
#include "support/TServicesFixture.h"
#include "support/uFindChild.h"
#include "ui/uAuthInfo.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace cv;

namespace {

// Opens the real Qt credentials prompt and answers it from inside its own modal loop.
class AuthInfo : public test::TServicesFixture {
protected:
    // One Qt application serves the whole suite; it is created before the first test and destroyed
    // after the last.
    static void SetUpTestSuite() { test::TQtTestApplication::Create(); }
    static void TearDownTestSuite() { test::TQtTestApplication::Destroy(); }

    // Runs answer on the prompt once it is open, then asks.
    std::optional<TCredentialsAnswer> Ask(const TCredentialsRequest& request,
                                          const std::function<void(TAuthInfoDialog&)>& answer) {
        // The zero-delay timer fires once the prompt's modal loop is running, when the dialog is
        // the active modal widget. A failing ASSERT here ends only this lambda.
        QTimer::singleShot(0, [answer] {
            auto* dialog = qobject_cast<TAuthInfoDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            answer(*dialog);
        });
        return TQtCredentialsPrompt().Ask(request);
    }
};

// The %s takes the server address, as the first test's label text shows. The third field fills the
// user-name box.
const TCredentialsRequest ServerRequest{
    "The server %s requires authentication. Please provide your credentials.", "https://updates.example",
    "alice"};

TEST_F(AuthInfo, OkReturnsWhatWasTypedAndTheRememberBox) {
    Config().productname = "Calvarin Updater";
    const auto answer = Ask(ServerRequest, [](TAuthInfoDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Calvarin Updater");
        EXPECT_EQ(
            test::FindChild<QLabel>(dialog, "LabelMessage").text(),
            "The server https://updates.example requires authentication. Please provide your credentials.");
        auto& user = test::FindChild<QLineEdit>(dialog, "edtUserName");
        EXPECT_EQ(user.text(), "alice");
        auto& password = test::FindChild<QLineEdit>(dialog, "edtPassword");
        EXPECT_EQ(password.echoMode(), QLineEdit::Password);
        // The password field always starts empty, even when a user name is given.
        EXPECT_TRUE(password.text().isEmpty());
        EXPECT_EQ(test::FindChild<QLabel>(dialog, "LabelUserName").buddy(), &user);
        QTest::keyClicks(&password, "s3cret");
        // Clicking the box ticks it, since it starts unticked, as the next test's result shows.
        test::FindChild<QCheckBox>(dialog, "chkbRemember").click();
        test::FindChild<QPushButton>(dialog, "btnOK").click();
    });
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->UserName, "alice");
    EXPECT_EQ(answer->Password, "s3cret");
    EXPECT_TRUE(answer->Remember);
}

TEST_F(AuthInfo, CancelAndEscapeGiveNoAnswer) {
    EXPECT_FALSE(Ask(ServerRequest, [](TAuthInfoDialog& dialog) {
        test::FindChild<QPushButton>(dialog, "btnCancel").click();
    }));
    // Escape closes the dialog with no answer, the same as Cancel.
    EXPECT_FALSE(
        Ask(ServerRequest, [](TAuthInfoDialog& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); }));
}

TEST_F(AuthInfo, EnterIsOk) {
    // With an empty server and user name, the message has no %s and the user field holds only what
    // is typed.
    const auto answer =
        Ask({"Docstore requires authentication. Please provide your credentials.", "", ""},
            [](TAuthInfoDialog& dialog) {
                QTest::keyClicks(&test::FindChild<QLineEdit>(dialog, "edtUserName"), "bob");
                // Return in the password field accepts the dialog as OK does.
                QTest::keyClick(&test::FindChild<QLineEdit>(dialog, "edtPassword"), Qt::Key_Return);
            });
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->UserName, "bob");
    // The remember box was not touched, so it stays off.
    EXPECT_FALSE(answer->Remember);
}

} // namespace
