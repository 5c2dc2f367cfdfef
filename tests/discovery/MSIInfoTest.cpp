// TMSIInfo's reading of the installer's answers: only the first related product counts, and every
// failed or oversized answer reads as "not installed".
#include "discovery/uMSIInfo.h"

#include "core/uServices.h"
#include "platform/IInstaller.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace cv {
namespace {

// All three are 38-character codes in braces. Only UpgradeCode has related products in the
// scripted installer.
const std::string UpgradeCode = "{5B8D3A51-1C2E-4F7A-9E10-22D4C6A0B001}";
const std::string ProductA = "{5B8D3A51-1C2E-4F7A-9E10-22D4C6A0B0A1}";
const std::string ProductB = "{5B8D3A51-1C2E-4F7A-9E10-22D4C6A0B0B1}";

// Answers scripted by the test; records which queries were made.
class TScriptedInstaller : public IInstaller {
public:
    // Logs every index asked for. An unknown upgrade code or an index past Related fails with
    // EnumFailure and no value.
    TMsiResult MsiEnumRelatedProducts(const std::string& upgradeCode, std::uint32_t index) override {
        EnumCalls.push_back(index);
        if (upgradeCode != UpgradeCode || index >= Related.size())
            return {EnumFailure, {}};
        return {TMsiStatus::Success, Related[index]};
    }
    // Logs each product/property pair. A property with no scripted answer fails with
    // UnknownProperty; otherwise the scripted result comes back whatever the product code.
    TMsiResult MsiGetProductInfo(const std::string& productCode, const std::string& property) override {
        InfoCalls.push_back(productCode + "/" + property);
        const auto it = Properties.find(property);
        if (it == Properties.end())
            return {TMsiStatus::UnknownProperty, {}};
        return it->second;
    }
    // No change stamp is offered.
    std::optional<std::int64_t> ChangeStamp() override { return std::nullopt; }

    std::vector<std::string> Related;
    TMsiStatus EnumFailure = TMsiStatus::NoMoreItems;
    std::map<std::string, TMsiResult> Properties;
    std::vector<std::uint32_t> EnumCalls;
    std::vector<std::string> InfoCalls;
};

// Two related products exist, yet only index 0 is enumerated and the version is asked of ProductA
// alone.
TEST(MSIInfoTest, TakesOnlyTheFirstRelatedProduct) {
    TScriptedInstaller installer;
    installer.Related = {ProductA, ProductB};
    installer.Properties["VersionString"] = {TMsiStatus::Success, "6.18.2"};
    TMSIInfo info(installer, UpgradeCode);
    EXPECT_EQ(info.ProductCode(), ProductA);
    EXPECT_EQ(info.GetVersion(), "6.18.2");
    EXPECT_EQ(installer.EnumCalls, std::vector<std::uint32_t>{0});
    EXPECT_EQ(installer.InfoCalls, std::vector<std::string>{ProductA + "/VersionString"});
}

// For each failing enumeration status, TMSIInfo reads as having no product: an empty code, empty
// answers, and no property query made at all.
TEST(MSIInfoTest, NoProductMeansEmptyAnswersWithoutAsking) {
    for (TMsiStatus failure :
         {TMsiStatus::NoMoreItems, TMsiStatus::InvalidParameter, TMsiStatus::BadConfiguration}) {
        TScriptedInstaller installer;
        installer.EnumFailure = failure;
        installer.Properties["VersionString"] = {TMsiStatus::Success, "1.0"};
        TMSIInfo info(installer, UpgradeCode);
        EXPECT_EQ(info.ProductCode(), "");
        EXPECT_EQ(info.GetVersion(), "");
        EXPECT_EQ(info.GetProductInfo("ProductName"), "");
        EXPECT_TRUE(installer.InfoCalls.empty());
    }
}

// A value of 259 characters passes and one of 260 fails, the edge of the value buffer. A product
// code one character longer than a braced 38-character code also reads as empty.
TEST(MSIInfoTest, AnswersThatDoNotFitTheBuffersCountAsFailures) {
    struct TCase {
        std::string ProductCode;
        TMsiResult Version;
        std::string Expected;
    };
    const std::vector<TCase> cases = {
        {ProductA, {TMsiStatus::Success, std::string(259, '7')}, std::string(259, '7')},
        {ProductA, {TMsiStatus::Success, std::string(260, '7')}, ""},
        {ProductA, {TMsiStatus::UnknownProduct, {}}, ""},
        {ProductA, {TMsiStatus::UnknownProperty, {}}, ""},
        {ProductA + "X", {TMsiStatus::Success, "1.0"}, ""}, // a product code longer than a GUID
    };
    for (const TCase& c : cases) {
        TScriptedInstaller installer;
        installer.Related = {c.ProductCode};
        installer.Properties["VersionString"] = c.Version;
        EXPECT_EQ(TMSIInfo(installer, UpgradeCode).GetVersion(), c.Expected) << c.Version.Value.size();
    }
}

// The one-argument constructor takes the installer from Services and throws std::logic_error when
// none is set.
TEST(MSIInfoTest, UsesTheInstallerServiceAndFailsWithoutOne) {
    TScriptedInstaller installer;
    installer.Related = {ProductB};
    installer.Properties["InstallDate"] = {TMsiStatus::Success, "20261212"};
    Services().Installer = &installer;
    EXPECT_EQ(TMSIInfo(UpgradeCode).GetProductInfo("InstallDate"), "20261212");
    Services().Installer = nullptr;
    EXPECT_THROW(TMSIInfo{UpgradeCode}, std::logic_error);
}

} // namespace
} // namespace cv
