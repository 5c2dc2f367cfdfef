// The settings page with its widgets: the controls carry their names and lead from their labels,
// the Docstore tab proposes its address when it is shown, hidden characters show as "*", and Save
// writes what the user changed and hides the window.
#include "TPageFixture.h"
#include "core/uConfig.h"
#include "core/uUReg.h"
#include "ui/uSettings.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

using namespace cv;
using namespace cv::test;

namespace {

// The configuration and registry are seeded before ShowPage because the page is built from what
// the profile holds. InitPage then fills the controls from that state.
class SettingsWidget : public TPageFixture<TWizardSettings> {
protected:
    void SetUp() override {
        TPageFixture::SetUp();
        Config().osmajorversion = 6;
        Config().updateserverurl = "https://groupware.example.invalid/update.xml";
        // The registry copy is made to match the configuration, so the Save test can read this
        // value back and see only what Save wrote.
        TUReg().WriteString("", "updateserverurl", Config().updateserverurl);
        // ShowPage creates FPage, so it must come before InitPage; the other order would call
        // through an empty pointer.
        ShowPage();
        FPage->InitPage(std::nullopt);
    }
};

} // namespace

// Controls are looked up by object name, so renaming one in the page breaks these lookups. A
// label's buddy is the field its mnemonic moves focus to.
TEST_F(SettingsWidget, FourTabsWithLabelsLeadingToTheirFields) {
    auto& tabs = Child<QTabWidget>("pcSettings");
    ASSERT_EQ(tabs.count(), 4);
    EXPECT_EQ(tabs.tabText(0), "General");
    EXPECT_EQ(tabs.tabText(3), "Docstore");
    EXPECT_EQ(tabs.currentWidget()->objectName(), "tsUpdateCheck");
    EXPECT_EQ(Child<QLabel>("lblUpdateServerURL").buddy(), &Child<QLineEdit>("edtUpdateServerURL"));
    EXPECT_EQ(Child<QLabel>("lblDocUsername").buddy(), &Child<QLineEdit>("edtDocUsername"));
    EXPECT_EQ(Child<QLabel>("Label1").buddy(), &Child<QComboBox>("cbLogLevel"));
    EXPECT_EQ(Child<QComboBox>("cbInterval").count(), 3);
    EXPECT_TRUE(Child<QComboBox>("cbDocDrives").isEditable());
}

// Only the tab is switched, with no second InitPage, so the address must be proposed when the
// Docstore sheet is shown. It reuses the update server's host from SetUp as a UNC path with @ssl
// and a docstore share. C++ escaping doubles each backslash, so the field starts with two.
TEST_F(SettingsWidget, ShowingTheDocstoreTabProposesItsAddress) {
    Child<QTabWidget>("pcSettings").setCurrentIndex(3);
    EXPECT_EQ(Child<QLineEdit>("edtDocServer").text(), "\\\\groupware.example.invalid@ssl\\docstore");
    EXPECT_EQ(Child<QComboBox>("cbDocDrives").currentText(), "D:");
}

TEST_F(SettingsWidget, HiddenCharactersShowAsStars) {
    Config().uinteract = false;
    // SetUp already filled the controls with the old uinteract, and the new value only reaches
    // them through another InitPage.
    FPage->InitPage(std::nullopt);
    auto& url = Child<QLineEdit>("edtUpdateServerURL");
    EXPECT_EQ(url.echoMode(), QLineEdit::Password);
    EXPECT_TRUE(url.isReadOnly());
    EXPECT_FALSE(url.isEnabled());
    // The mask character is a style hint, queried for this widget because its style decides what
    // the masked text shows.
    EXPECT_EQ(url.style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, &url), '*');
    auto& password = Child<QLineEdit>("edtProxyPassword");
    EXPECT_EQ(password.style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, &password), '*');
}

TEST_F(SettingsWidget, SaveWritesTheChangesAndHidesTheWindow) {
    // The interval combo is disabled at once by the click, before anything is saved.
    Child<QRadioButton>("rbManualUpdate").click();
    EXPECT_FALSE(Child<QComboBox>("cbInterval").isEnabled());
    Child<QComboBox>("cbLogLevel").setCurrentIndex(0);
    auto& url = Child<QLineEdit>("edtUpdateServerURL");
    // keyClicks types at the cursor, so the old address is cleared first. Typing sends real key
    // events, as a user would.
    url.clear();
    QTest::keyClicks(&url, "http://other.example.invalid/update.xml");

    Child<QPushButton>("ButtonSave").click();

    EXPECT_FALSE(Config().automaticupdate);
    EXPECT_EQ(Config().loglevel, 0);
    EXPECT_EQ(TUReg().ReadString("", "updateserverurl"), "http://other.example.invalid/update.xml");
    // The page asks its host to hide the window exactly once; FHost only counts the requests.
    EXPECT_EQ(FHost.Hides, 1);
}
