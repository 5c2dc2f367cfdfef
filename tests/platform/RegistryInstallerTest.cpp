// The installer records in the real SQLite store: what the queries answer, and how recording and
// forgetting keep the two keys consistent.
#include "platform/linux/TRegistryInstaller.h"
#include "platform/linux/TSqliteRegistry.h"
#include "support/TTempProfile.h"

#include <gtest/gtest.h>

#include <functional>

namespace cv {
namespace {

// One upgrade code shared by three product codes; the GUIDs differ only in their last digits.
const std::string Upgrade = "{9E7D1B2A-3C4D-4E5F-8A9B-0C1D2E3F4A00}";
const std::string CodeA = "{9E7D1B2A-3C4D-4E5F-8A9B-0C1D2E3F4A01}";
const std::string CodeB = "{9E7D1B2A-3C4D-4E5F-8A9B-0C1D2E3F4A02}";
const std::string CodeC = "{9E7D1B2A-3C4D-4E5F-8A9B-0C1D2E3F4A03}";

// All fields but the codes and the version are fixed, and Files is left empty unless a test sets
// it.
TInstalledProduct Product(const std::string& code, const std::string& version,
                          const std::string& upgrade = Upgrade) {
    return {code, upgrade, version, "Calvarin Test", "/opt/test/", "20261212"};
}

// Members are built in this order: the temporary profile first, so the store is opened while it is
// in place, then the installer over that store.
class RegistryInstallerTest : public ::testing::Test {
protected:
    test::TTempProfile Profile;
    TSqliteRegistry Registry;
    TRegistryInstaller Installer{Registry};
};

TEST_F(RegistryInstallerTest, RelatedProductsComeFromTheUserFirstThenTheMachine) {
    Installer.RecordProduct(THive::LocalMachine, Product(CodeC, "3.0"));
    Installer.RecordProduct(THive::CurrentUser, Product(CodeA, "1.0"));
    Installer.RecordProduct(THive::CurrentUser, Product(CodeB, "2.0"));
    Installer.RecordProduct(THive::LocalMachine, Product(CodeA, "1.0")); // in both: listed once

    // A and B from the user hive in recording order, then C from the machine; A, recorded in both
    // hives, appears once, in its user place.
    const std::vector<std::string> expected = {CodeA, CodeB, CodeC};
    for (std::uint32_t i = 0; i < expected.size(); ++i) {
        const TMsiResult related = Installer.MsiEnumRelatedProducts(Upgrade, i);
        EXPECT_EQ(related.Status, TMsiStatus::Success);
        EXPECT_EQ(related.Value, expected[i]);
    }
    // Index 3 is one past the three products.
    EXPECT_EQ(Installer.MsiEnumRelatedProducts(Upgrade, 3).Status, TMsiStatus::NoMoreItems);
    // GUIDs compare without regard to case.
    std::string lower = Upgrade;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(Installer.MsiEnumRelatedProducts(lower, 0).Value, CodeA);
    EXPECT_EQ(Installer.MsiGetProductInfo(CodeC, "VersionString").Value, "3.0");
    EXPECT_EQ(Installer.MsiGetProductInfo(CodeA, "InstallDate").Value, "20261212");
}

TEST_F(RegistryInstallerTest, QueriesAnswerWithTheInstallersStatuses) {
    Installer.RecordProduct(THive::CurrentUser, Product(CodeA, "1.0"));
    const std::string key = TRegistryInstaller::ProductKey(CodeA);
    // Written straight into the product key as a DWORD, bypassing RecordProduct.
    Registry.SetValue(THive::CurrentUser, key, "Weird", TRegValue::Dword(5));
    struct TCase {
        std::string Code;
        std::string Property;
        TMsiStatus Status;
    };
    const std::vector<TCase> cases = {
        {CodeA, "ProductName", TMsiStatus::Success},
        {CodeB, "ProductName", TMsiStatus::UnknownProduct},
        {CodeA, "NoSuchProperty", TMsiStatus::UnknownProperty},
        {CodeA, "", TMsiStatus::InvalidParameter},
        {CodeA, "Weird", TMsiStatus::BadConfiguration},
        {"", "ProductName", TMsiStatus::InvalidParameter},
        {CodeA.substr(1, 36), "ProductName", TMsiStatus::InvalidParameter},
        {"{9E7D1B2A-3C4D-4E5F-8A9B-0C1D2E3F4AG1}", "ProductName", TMsiStatus::InvalidParameter},
        // A code is part of a key path: it must never reach another key.
        {"..\\..\\..\\UPDATER", "productname", TMsiStatus::InvalidParameter},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Installer.MsiGetProductInfo(c.Code, c.Property).Status, c.Status)
            << c.Code << " " << c.Property;
    EXPECT_EQ(Installer.MsiEnumRelatedProducts("not a guid", 0).Status, TMsiStatus::InvalidParameter);
    // A well-formed upgrade code with no products is not an error, only an empty list.
    EXPECT_EQ(Installer.MsiEnumRelatedProducts("{9E7D1B2A-3C4D-4E5F-8A9B-0C1D2E3F4AFF}", 0).Status,
              TMsiStatus::NoMoreItems);
    // Recording with a malformed code throws instead of answering with a status.
    EXPECT_THROW(Installer.RecordProduct(THive::CurrentUser, Product("{bad}", "1.0")), std::invalid_argument);
}

TEST_F(RegistryInstallerTest, RecordingAgainAndForgettingKeepBothKeysConsistent) {
    const std::string otherUpgrade = "{9E7D1B2A-3C4D-4E5F-8A9B-0C1D2E3F4B00}";
    Installer.RecordProduct(THive::CurrentUser, Product(CodeA, "1.0"));
    Installer.RecordProduct(THive::CurrentUser, Product(CodeB, "2.0"));
    // The same product code recorded under another upgrade code leaves the first one.
    Installer.RecordProduct(THive::CurrentUser, Product(CodeA, "1.1", otherUpgrade));
    EXPECT_EQ(Installer.RelatedProducts(THive::CurrentUser, Upgrade), std::vector<std::string>{CodeB});
    EXPECT_EQ(Installer.RelatedProducts(THive::CurrentUser, otherUpgrade), std::vector<std::string>{CodeA});
    EXPECT_EQ(Installer.MsiGetProductInfo(CodeA, "VersionString").Value, "1.1");

    EXPECT_TRUE(Installer.ForgetProduct(THive::CurrentUser, CodeA));
    // Forgetting the same code twice answers false the second time.
    EXPECT_FALSE(Installer.ForgetProduct(THive::CurrentUser, CodeA));
    // The other upgrade key had only A, so forgetting A removed the key itself.
    EXPECT_FALSE(Registry.KeyExists(THive::CurrentUser, TRegistryInstaller::UpgradeCodeKey(otherUpgrade)));
    EXPECT_FALSE(Registry.KeyExists(THive::CurrentUser, TRegistryInstaller::ProductKey(CodeA)));
    // FindProduct answers with the hive that holds the product.
    EXPECT_EQ(Installer.FindProduct(CodeB), THive::CurrentUser);
    EXPECT_EQ(Installer.FindProduct(CodeA), std::nullopt);
    EXPECT_TRUE(Installer.ForgetProduct(THive::CurrentUser, CodeB));
    // B was Upgrade's last product, so its key went too.
    EXPECT_FALSE(Registry.KeyExists(THive::CurrentUser, TRegistryInstaller::UpgradeCodeKey(Upgrade)));
}

TEST_F(RegistryInstallerTest, ChangeStampFollowsTheRecordsOfBothHives) {
    Installer.RecordProduct(THive::CurrentUser, Product(CodeA, "1.0"));
    std::optional<std::int64_t> stamp = Installer.ChangeStamp();
    ASSERT_TRUE(stamp);
    Installer.MsiEnumRelatedProducts(Upgrade, 0);
    Installer.MsiGetProductInfo(CodeA, "VersionString");
    EXPECT_EQ(Installer.ChangeStamp(), stamp) << "queries change nothing";

    // A record in the machine hive, a new version in the user hive and a removal from the machine
    // hive: each must move the stamp.
    const std::vector<std::function<void()>> changes = {
        [&] { Installer.RecordProduct(THive::LocalMachine, Product(CodeB, "2.0")); },
        [&] { Installer.RecordProduct(THive::CurrentUser, Product(CodeA, "1.1")); },
        [&] { Installer.ForgetProduct(THive::LocalMachine, CodeB); },
    };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        changes[i]();
        const std::optional<std::int64_t> next = Installer.ChangeStamp();
        ASSERT_TRUE(next) << i;
        EXPECT_NE(next, stamp) << i;
        stamp = next;
    }
}

TEST_F(RegistryInstallerTest, EachProductKeepsTheListOfItsFiles) {
    TInstalledProduct withFiles = Product(CodeA, "1.0");
    withFiles.Files = {"app.txt", "docs/readme.txt"};
    Installer.RecordProduct(THive::CurrentUser, withFiles);
    Installer.RecordProduct(THive::CurrentUser, Product(CodeB, "2.0")); // recorded without files
    Installer.RecordProduct(THive::LocalMachine, Product(CodeC, "3.0"));

    // Only the user hive's two products; C, in the machine hive, is not listed.
    const std::vector<TInstalledProduct> products = Installer.Products(THive::CurrentUser);
    ASSERT_EQ(products.size(), 2u);
    EXPECT_EQ(products[0].ProductCode, CodeA);
    EXPECT_EQ(products[0].Files, withFiles.Files);
    EXPECT_EQ(products[1].ProductCode, CodeB);
    EXPECT_TRUE(products[1].Files.empty());
    EXPECT_EQ(Installer.ReadProduct(THive::CurrentUser, CodeA)->Files, withFiles.Files);
    ASSERT_EQ(Installer.Products(THive::LocalMachine).size(), 1u);
    // A hive with nothing recorded gives an empty list.
    EXPECT_TRUE(Installer.Products(THive::ClassesRoot).empty());

    // Recording the product again replaces its list.
    withFiles.Files = {"app.txt"};
    Installer.RecordProduct(THive::CurrentUser, withFiles);
    EXPECT_EQ(Installer.ReadProduct(THive::CurrentUser, CodeA)->Files, withFiles.Files);
}

} // namespace
} // namespace cv
