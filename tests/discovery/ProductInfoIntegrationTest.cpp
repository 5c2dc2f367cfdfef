// Update records built from document fixtures, with installed versions from the installer records in
// the real settings store of a temporary profile.
#include "discovery/uProductInfo.h"

#include "IconFixture.h"
#include "core/uPaths.h"
#include "core/uServices.h"
#include "discovery/uConvert.h"
#include "discovery/uXMLProducts.h"
#include "platform/linux/TRegistryInstaller.h"
#include "platform/linux/TSqliteRegistry.h"
#include "support/TLogCapture.h"
#include "support/TServicesFixture.h"
#include "support/TTempProfile.h"
#include "support/TTestMessageBox.h"

#include <gtest/gtest.h>

using namespace cv;

namespace {

// ProductCode shares the upgrade code's prefix but differs from it; SkippedUpdates also uses it as
// a second upgrade code.
const std::string Upgrade = "{6A1F0C2E-3B4D-4E5F-8A9B-0C1D2E3F4A5B}";
const std::string ProductCode = "{6A1F0C2E-3B4D-4E5F-8A9B-0C1D2E3F4A01}";

class ProductInfoIntegrationTest : public test::TServicesFixture {
protected:
    // Each test gets a fresh settings store and an installer that reads from it. The installer is
    // built over the store, so the store must exist first, and both go into Services for the code
    // under test.
    void SetUp() override {
        FRegistry.emplace();
        FInstaller.emplace(*FRegistry);
        Services().Registry = &*FRegistry;
        Services().Installer = &*FInstaller;
        Services().FatalStop = &FStop;
    }

    // Records a product with the fixture's product and upgrade codes and the given version under
    // the chosen hive.
    void Install(THive hive, const std::string& version) {
        FInstaller->RecordProduct(hive, {ProductCode, Upgrade, version, "CVbridge", "/opt/cv", "20110315"});
    }

    // A record of one product holding the given child elements, with the upgrade code of the fixture
    // unless the elements name one.
    std::shared_ptr<TProductInfo> Record(const std::string& children) {
        // Each call overwrites the same file in the temporary profile and builds the record from
        // product 0 of the parsed list. The installed version is therefore whatever the installer
        // holds at that moment.
        const auto path = FProfile.Root() / "update.xml";
        std::string product = children;
        if (children.find("<UpgradeCode>") == std::string::npos)
            product += "<UpgradeCode>" + Upgrade + "</UpgradeCode>";
        test::WriteFileText(path,
                            "<?xml version=\"1.0\"?><Products><Product>" + product + "</Product></Products>");
        return std::make_shared<TProductInfo>(LoadProductList(path.string()).Product(0));
    }

    test::TTempProfile FProfile;
    std::optional<TSqliteRegistry> FRegistry;
    std::optional<TRegistryInstaller> FInstaller;
    // Collects fatal stop texts; SkippedUpdates expects none.
    test::TTestFatalStop FStop;
};

// Inserts the text unescaped, so markup in the text becomes child elements.
std::string Element(const std::string& name, const std::string& text) {
    return "<" + name + ">" + text + "</" + name + ">";
}

} // namespace

// Every element is filled in. The local package path is the download folder plus the decoded last
// segment of URL, and the MD5 text keeps its mixed case.
TEST_F(ProductInfoIntegrationTest, ReadsEveryFieldAndTheInstalledVersion) {
    Install(THive::CurrentUser, "6.18.2");
    const std::vector<std::uint8_t> icon = test::ValidIcon();
    test::TLogCapture log;
    const auto record = Record(
        Element("Name", "CVbridge") + Element("Version", "6.20.0") + Element("ReleaseDate", "15.03.2011") +
        Element("URL", "http://127.0.0.1/files/CVbridge%20Setup.msi") +
        Element("InfoURL", "http://127.0.0.1/notes.html") +
        Element("MD5", "0123456789ABCDEF0123456789abcdef") + Element("Icon", test::Base64(icon)) +
        Element("InstallParams", "CVPROFILENAME=\"Work\"") + Element("Importance", "7"));
    EXPECT_EQ(record->DisplayName, "CVbridge 6.20.0");
    EXPECT_EQ(record->Name, "CVbridge");
    EXPECT_EQ(record->UpgradeCode, Upgrade);
    EXPECT_EQ(record->Version, "6.20.0");
    EXPECT_EQ(record->ReleaseDate, TDateTime::Encode(2011, 3, 15));
    EXPECT_EQ(record->URL, "http://127.0.0.1/files/CVbridge%20Setup.msi");
    EXPECT_EQ(record->InfoURL, "http://127.0.0.1/notes.html");
    EXPECT_EQ(record->MD5, "0123456789ABCDEF0123456789abcdef");
    ASSERT_TRUE(record->Icon.has_value());
    EXPECT_EQ(record->Icon->Data(), icon);
    EXPECT_EQ(record->InstallParams, "CVPROFILENAME=\"Work\"");
    EXPECT_EQ(record->InstalledVersion, "6.18.2");
    EXPECT_EQ(record->Importance, 7);
    EXPECT_TRUE(record->RequirementMet);
    EXPECT_EQ(record->LocalPackagePath(), AppPaths().DownloadFolder + "CVbridge Setup.msi");
    EXPECT_EQ(record->LocalPackagePathError(), "");
    for (const std::string& line : log.Lines())
        EXPECT_EQ(line.find("[ERROR]"), std::string::npos) << line;
}

// The record keeps the lower-case code as written, yet the install recorded under the upper-case
// code is still found in the machine hive.
TEST_F(ProductInfoIntegrationTest, UpgradeCodeKeepsItsBracesAndCaseAndFindsTheMachineInstall) {
    Install(THive::LocalMachine, "6.1.0");
    std::string lower = Upgrade;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto record = Record(Element("UpgradeCode", lower) + Element("Version", "6.2"));
    EXPECT_EQ(record->UpgradeCode, lower);
    EXPECT_EQ(record->InstalledVersion, "6.1.0");
}

// The version is appended after a blank unless the name already carries it in the same case. An
// empty version still leaves the blank, and an empty name starts with one.
TEST_F(ProductInfoIntegrationTest, DisplayName) {
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"CVbridge 6.20.0", "6.20.0", "CVbridge 6.20.0"},
        {"CVbridge", "6.20.0", "CVbridge 6.20.0"},
        {"CVbridge", "", "CVbridge "},
        {"Address Book Add-in 2.1.0 beta", "2.1.0 beta", "Address Book Add-in 2.1.0 beta"},
        {"Add-in 2.1.0 Beta", "2.1.0 beta", "Add-in 2.1.0 Beta 2.1.0 beta"}, // case-sensitive
        {"", "1.0", " 1.0"},
    };
    for (const auto& [name, version, expected] : cases)
        EXPECT_EQ(Record(Element("Name", name) + Element("Version", version))->DisplayName, expected) << name;
}

// Day and month may have one or two digits and the year four; an empty element gives TDateTime(0)
// without any error.
TEST_F(ProductInfoIntegrationTest, ReleaseDates) {
    const std::pair<const char*, TDateTime> valid[] = {
        {"", TDateTime(0)},
        {"15.03.2011", TDateTime::Encode(2011, 3, 15)},
        {"29.02.2012", TDateTime::Encode(2012, 2, 29)},
        {"1.3.2011", TDateTime::Encode(2011, 3, 1)},
    };
    for (const auto& [text, expected] : valid) {
        test::TLogCapture log;
        EXPECT_EQ(Record(Element("ReleaseDate", text))->ReleaseDate, expected) << text;
        for (const std::string& line : log.Lines())
            EXPECT_EQ(line.find("[ERROR]"), std::string::npos) << line;
    }
    // Each invalid text gives TDateTime(0) and exactly one error line quoting it: impossible days
    // such as 29.02 in a year that is not a leap year, other layouts, or trailing characters.
    for (const char* text : {"31.02.2011", "29.02.2011", "2011-03-15", "15.03.11", "15.03.2011x",
                             "15/03/2011", "00.01.2011", "15.13.2011", "abc", "15.03.20111"}) {
        test::TLogCapture log;
        EXPECT_EQ(Record(Element("ReleaseDate", text))->ReleaseDate, TDateTime(0)) << text;
        const std::vector<std::string> lines = log.Lines();
        EXPECT_EQ(std::count(lines.begin(), lines.end(),
                             std::string("[ERROR] TProductInfo.Create: Error parsing release date: '") +
                                 text + "' is not a valid date"),
                  1)
            << text;
    }
}

// A missing, empty or unconvertible value gives 100 without an error; that includes a trailing
// blank or a number beyond 32 bits. A number in range keeps only its low byte, so 300 - 256 = 44,
// -1 becomes 255 and 256 becomes 0.
TEST_F(ProductInfoIntegrationTest, Importance) {
    const std::pair<std::string, int> cases[] = {
        {"", 100},
        {Element("Importance", ""), 100},
        {Element("Importance", "abc"), 100},
        {Element("Importance", "300"), 44},
        {Element("Importance", "-1"), 255},
        {Element("Importance", "0"), 0},
        {Element("Importance", "255"), 255},
        {Element("Importance", "256"), 0},
        {Element("Importance", "12 "), 100},
        {Element("Importance", "99999999999"), 100},
    };
    for (const auto& [element, expected] : cases) {
        test::TLogCapture log;
        EXPECT_EQ(Record(element)->Importance, expected) << element;
        for (const std::string& line : log.Lines())
            EXPECT_EQ(line.find("[ERROR]"), std::string::npos) << line;
    }
}

TEST_F(ProductInfoIntegrationTest, IconsThatCannotBeLoadedLeaveNoIconAndOneErrorLine) {
    // The decoder skips a CR LF after the first 8 characters, so the icon still loads; without an
    // Icon element there is no icon.
    std::string broken = test::Base64(test::ValidIcon());
    broken.insert(8, "\r\n");
    EXPECT_TRUE(Record(Element("Icon", broken))->Icon.has_value()) << "CR LF inside the text";
    EXPECT_FALSE(Record("")->Icon.has_value());

    // A leading blank stops decoding at once, leaving no bytes. The GIF-style header and the image
    // one byte past the end fail the loader, and "====" decodes to nothing.
    const std::string cases[] = {
        " " + test::Base64(test::ValidIcon()), // indented as a pretty-printed document holds it
        test::Base64({'G', 'I', 'F', '8', '9', 'a', 0, 0}),
        test::Base64(test::MakeIcon({{41, 22}}, 40)),
        "====",
    };
    for (const std::string& text : cases) {
        test::TLogCapture log;
        EXPECT_FALSE(Record(Element("Icon", text))->Icon.has_value()) << text;
        const std::vector<std::string> lines = log.Lines();
        // Each failure logs exactly one ERROR line, and that line carries the Create prefix.
        ASSERT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& line) { return line.find("[ERROR]") == 0; }),
                  1)
            << text;
        const auto error = std::find_if(lines.begin(), lines.end(),
                                        [](const std::string& line) { return line.find("[ERROR]") == 0; });
        EXPECT_EQ(error->rfind("[ERROR] TProductInfo.Create: Error creating icon: ", 0), 0u) << *error;
    }
}

// Update reads the installed version again after the install. Without an installer service it
// keeps the last value and logs one error instead of throwing.
TEST_F(ProductInfoIntegrationTest, UpdateReReadsTheInstalledVersionAndKeepsItOnFailure) {
    const auto record = Record(Element("Version", "6.20.0"));
    EXPECT_EQ(record->InstalledVersion, "");
    Install(THive::CurrentUser, "6.20.0");
    record->Update();
    EXPECT_EQ(record->InstalledVersion, "6.20.0");

    Services().Installer = nullptr;
    test::TLogCapture log;
    record->Update();
    EXPECT_EQ(record->InstalledVersion, "6.20.0");
    const std::vector<std::string> lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("[ERROR] TProductInfo.Update: Error reading installed product version: ", 0), 0u)
        << lines[0];
}

TEST_F(ProductInfoIntegrationTest, ErrorsThatAreNoConversionErrorsReachTheCaller) {
    // Markup inside Version or Icon raises EXMLDocError, and a comparison value that is no number
    // raises EConvertError; both reach the caller instead of being logged.
    EXPECT_THROW(Record(Element("Version", "<b>1.0</b>")), EXMLDocError);
    EXPECT_THROW(Record(Element("Icon", "<x/>")), EXMLDocError);
    // The machine hive gets Level = 3 as a DWORD, read by both requirements below.
    FRegistry->CreateKey(THive::LocalMachine, "Software\\Req");
    FRegistry->SetValue(THive::LocalMachine, "Software\\Req", "Level", TRegValue::Dword(3));
    EXPECT_THROW(Record("<Requirement Root=\"hklm\" Key=\"Software\\Req\" Compare=\"valuegreaterthan\" "
                        "ValueName=\"Level\" Value=\"abc\"/>"),
                 EConvertError);
    // With a numeric Value the requirement is evaluated, and the record carries the outcome, which
    // is false here.
    EXPECT_FALSE(Record("<Requirement Root=\"hklm\" Key=\"Software\\Req\" Compare=\"valuegreaterthan\" "
                        "ValueName=\"Level\" Value=\"2\"/>")
                     ->RequirementMet);
}

// The addresses end in an encoded "..", an empty segment and an encoded backslash. Each leaves the
// record with no local path but an error text.
TEST_F(ProductInfoIntegrationTest, UnusableAddressGivesNoLocalPath) {
    for (const char* url :
         {"http://127.0.0.1/files/%2E%2E", "http://127.0.0.1/files/", "http://127.0.0.1/a%5Cb.msi"}) {
        const auto record = Record(Element("URL", url));
        EXPECT_EQ(record->LocalPackagePath(), "") << url;
        EXPECT_NE(record->LocalPackagePathError(), "") << url;
    }
}

// The skip entry is keyed by upgrade code and version, so the same version under another upgrade
// code is not skipped.
TEST_F(ProductInfoIntegrationTest, SkippedUpdates) {
    const auto skipped = Record(Element("Version", "6.20.0"));
    EXPECT_FALSE(cv::IsSkipped(*skipped));
    cv::SkipUpdate(*skipped);
    EXPECT_TRUE(cv::IsSkipped(*Record(Element("Version", "6.20.0"))));
    EXPECT_FALSE(cv::IsSkipped(*Record(Element("Version", "6.20.1"))));
    EXPECT_FALSE(cv::IsSkipped(*Record(Element("Version", "6.20.0") + Element("UpgradeCode", ProductCode))));

    // Versions compare without regard to case; skipping a later version replaces the entry.
    const auto candidate = Record(Element("Version", "6.21.0 RC1"));
    cv::SkipUpdate(*candidate);
    EXPECT_TRUE(cv::IsSkipped(*Record(Element("Version", "6.21.0 rc1"))));
    EXPECT_FALSE(cv::IsSkipped(*skipped));

    // A record without a version is never offered.
    EXPECT_TRUE(cv::IsSkipped(*Record(Element("Version", "") + Element("UpgradeCode", ProductCode))));
    // No skip operation may raise a fatal stop.
    EXPECT_TRUE(FStop.Texts.empty());
}
