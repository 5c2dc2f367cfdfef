// The Windows Installer's product records, kept in the registry stand-in: each installed product has
//   Software\Calvarin\Installer\UpgradeCodes\<upgrade code>   one value per related product code
//   Software\Calvarin\Installer\Products\<product code>       VersionString, ProductName, UpgradeCode,
//                                                             InstallLocation, InstallDate, Files
// in HKCU for a per-user installation and in HKLM for a machine-wide one. Queries look in HKCU
// first, then in HKLM. Any thread.
#pragma once

#include "platform/IInstaller.h"
#include "platform/IRegistry.h"

#include <optional>
#include <string>
#include <vector>

namespace cv {

// What the installer records about one installed product.
struct TInstalledProduct {
    std::string ProductCode;
    std::string UpgradeCode; // empty when the package has none
    std::string VersionString;
    std::string ProductName;
    std::string InstallLocation;
    std::string InstallDate; // yyyymmdd
    // The files the product installed, relative to InstallLocation (REG_MULTI_SZ "Files"). Empty for
    // records made before files were recorded.
    std::vector<std::string> Files = {};
};

// A GUID in braces, {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}, hexadecimal digits of either case.
bool IsGuidText(const std::string& text);

class TRegistryInstaller : public IInstaller {
public:
    explicit TRegistryInstaller(IRegistry& registry) : FRegistry(registry) {}

    // Product codes from HKCU, then those from HKLM, each in the order they were recorded.
    TMsiResult MsiEnumRelatedProducts(const std::string& upgradeCode, std::uint32_t index) override;
    TMsiResult MsiGetProductInfo(const std::string& productCode, const std::string& property) override;
    // Follows the change stamps of HKCU and HKLM.
    std::optional<std::int64_t> ChangeStamp() override;

    // The recording side, used by the installer stand-in. Both throw ERegistryError when the hive
    // cannot be written, and std::invalid_argument for a product or upgrade code that is no GUID.
    // Writes both keys of the product in one transaction; an earlier record of the same product
    // code in that hive is replaced.
    void RecordProduct(THive hive, const TInstalledProduct& product);
    // Removes the product's records from the hive; false when it was not recorded there.
    bool ForgetProduct(THive hive, const std::string& productCode);

    // The hive that records the product (HKCU first); nothing when it is not installed.
    // Throws ERegistryError when the records cannot be read.
    std::optional<THive> FindProduct(const std::string& productCode);
    std::optional<TInstalledProduct> ReadProduct(THive hive, const std::string& productCode);
    // The product codes recorded for an upgrade code in one hive.
    std::vector<std::string> RelatedProducts(THive hive, const std::string& upgradeCode);
    // Every product recorded in one hive, in the order they were first recorded.
    std::vector<TInstalledProduct> Products(THive hive);

    static std::string UpgradeCodeKey(const std::string& upgradeCode);
    static std::string ProductKey(const std::string& productCode);

private:
    IRegistry& FRegistry;
};

} // namespace cv
