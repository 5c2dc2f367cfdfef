/*
 * Maps installer queries and records onto registry keys: one key per product code holding its
 * properties, and one key per upgrade code whose value names are the related product codes. Every
 * code is checked as a braced GUID before it becomes part of a key path. Queries search the
 * current-user hive, then the local-machine hive. Writes go to the one hive the caller names, each
 * inside a registry transaction; RecordProduct's call to ForgetProduct runs inside RecordProduct's
 * own transaction. The Msi calls turn registry errors into status codes, while the other methods
 * let them propagate.
 */
#include "platform/linux/TRegistryInstaller.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace cv {
namespace {

// The order matters: FindProduct returns the first hive holding the product, and enumeration lists
// the user's records before the machine's.
constexpr THive SearchOrder[] = {THive::CurrentUser, THive::LocalMachine};
const std::string InstallerRoot = "Software\\Calvarin\\Installer\\";

// The cast to unsigned char keeps bytes above 127 from reaching std::tolower as negative values.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Lets the same code recorded in both hives, in different letter cases, be listed once.
bool SameCode(const std::string& a, const std::string& b) {
    return Lower(a) == Lower(b);
}

void RequireGuid(const std::string& text, const char* what) {
    if (!IsGuidText(text))
        throw std::invalid_argument(std::string("Not a GUID in braces: ") + what + " '" + text + "'");
}

} // namespace

// Example: "{0123ABCD-0000-0000-0000-00000000000a}" has 38 characters, hex digits at every x and
// the literal braces and hyphens elsewhere, so it passes; the same code without braces has 36
// characters and fails the size check.
bool IsGuidText(const std::string& text) {
    static const std::string shape = "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}";
    if (text.size() != shape.size())
        return false;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        // An x slot takes a hex digit of either case; every other position must match the shape's
        // character exactly.
        if (shape[i] == 'x' ? !std::isxdigit(static_cast<unsigned char>(text[i])) : text[i] != shape[i])
            return false;
    }
    return true;
}

std::string TRegistryInstaller::UpgradeCodeKey(const std::string& upgradeCode) {
    return InstallerRoot + "UpgradeCodes\\" + upgradeCode;
}

std::string TRegistryInstaller::ProductKey(const std::string& productCode) {
    return InstallerRoot + "Products\\" + productCode;
}

std::vector<std::string> TRegistryInstaller::RelatedProducts(THive hive, const std::string& upgradeCode) {
    std::vector<std::string> codes;
    // Only value names shaped like GUIDs count; the values' data is ignored, and RecordProduct
    // writes it as an empty string.
    for (const auto& [name, value] : FRegistry.EnumValues(hive, UpgradeCodeKey(upgradeCode))) {
        if (IsGuidText(name))
            codes.push_back(name);
    }
    return codes;
}

TMsiResult TRegistryInstaller::MsiEnumRelatedProducts(const std::string& upgradeCode, std::uint32_t index) {
    // The code becomes part of a key path: anything but a GUID could name another key.
    if (!IsGuidText(upgradeCode))
        return {TMsiStatus::InvalidParameter, {}};
    try {
        std::vector<std::string> codes;
        // Example: the user hive holds {A, B} and the machine hive holds {a, C}. Index 1 stops
        // after the user hive and returns B. Index 2 reads the machine hive, drops a as a
        // duplicate of A, and returns C.
        for (THive hive : SearchOrder) {
            // The machine's records only extend the list: they are not read when the user's reach the
            // index already.
            if (index < codes.size())
                break;
            for (std::string& code : RelatedProducts(hive, upgradeCode)) {
                if (std::none_of(codes.begin(), codes.end(),
                                 [&](const std::string& seen) { return SameCode(seen, code); }))
                    codes.push_back(std::move(code));
            }
        }
        // Past the merged list the answer is NoMoreItems, not an error.
        if (index >= codes.size())
            return {TMsiStatus::NoMoreItems, {}};
        return {TMsiStatus::Success, codes[index]};
    } catch (const ERegistryError&) {
        return {TMsiStatus::BadConfiguration, {}};
    }
}

TMsiResult TRegistryInstaller::MsiGetProductInfo(const std::string& productCode,
                                                 const std::string& property) {
    if (!IsGuidText(productCode) || property.empty())
        return {TMsiStatus::InvalidParameter, {}};
    try {
        // The GUID check above means FindProduct's std::invalid_argument cannot be thrown here.
        const std::optional<THive> hive = FindProduct(productCode);
        if (!hive)
            return {TMsiStatus::UnknownProduct, {}};
        const std::optional<TRegValue> value = FRegistry.GetValue(*hive, ProductKey(productCode), property);
        if (!value)
            return {TMsiStatus::UnknownProperty, {}};
        // A value stored with a non-string type is reported as bad configuration rather than
        // converted.
        if (!value->IsString())
            return {TMsiStatus::BadConfiguration, {}};
        return {TMsiStatus::Success, value->AsString()};
    } catch (const ERegistryError&) {
        return {TMsiStatus::BadConfiguration, {}};
    }
}

// Unsigned arithmetic wraps modulo 2^64, so the multiply never overflows. Example: stamps 5 then 7
// give 0*K+5 = 5, then 5*K+7.
std::optional<std::int64_t> TRegistryInstaller::ChangeStamp() {
    std::uint64_t stamp = 0;
    try {
        for (THive hive : SearchOrder) {
            const std::optional<std::int64_t> hiveStamp = FRegistry.ChangeStamp(hive);
            // If either hive cannot report a counter, there is no combined stamp at all.
            if (!hiveStamp)
                return std::nullopt;
            // Each hive's counter moves by small steps from a random start: spread over an odd
            // factor, steps of one hive cannot cancel steps of the other.
            stamp = stamp * 0x9E3779B97F4A7C15u + static_cast<std::uint64_t>(*hiveStamp);
        }
    } catch (const ERegistryError&) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(stamp);
}

std::optional<THive> TRegistryInstaller::FindProduct(const std::string& productCode) {
    RequireGuid(productCode, "product code");
    for (THive hive : SearchOrder) {
        if (FRegistry.KeyExists(hive, ProductKey(productCode)))
            return hive;
    }
    return std::nullopt;
}

// Returns nothing when the hive lacks the product key; otherwise missing properties stay empty.
std::optional<TInstalledProduct> TRegistryInstaller::ReadProduct(THive hive, const std::string& productCode) {
    RequireGuid(productCode, "product code");
    const std::string key = ProductKey(productCode);
    if (!FRegistry.KeyExists(hive, key))
        return std::nullopt;
    // A missing value or a value that is not a string reads as empty text.
    const auto text = [&](const char* name) {
        const std::optional<TRegValue> value = FRegistry.GetValue(hive, key, name);
        return value && value->IsString() ? value->AsString() : std::string();
    };
    TInstalledProduct product;
    product.ProductCode = productCode;
    product.UpgradeCode = text("UpgradeCode");
    product.VersionString = text("VersionString");
    product.ProductName = text("ProductName");
    product.InstallLocation = text("InstallLocation");
    product.InstallDate = text("InstallDate");
    // Files is taken only from a multi-string value; any other type leaves the list empty.
    if (const std::optional<TRegValue> files = FRegistry.GetValue(hive, key, "Files");
        files && files->Type == TRegType::MultiSz)
        product.Files = files->AsMultiString();
    return product;
}

std::vector<TInstalledProduct> TRegistryInstaller::Products(THive hive) {
    std::vector<TInstalledProduct> products;
    // Subkeys whose names are not GUIDs are skipped, since ReadProduct would throw on them.
    for (const std::string& code : FRegistry.EnumSubKeys(hive, InstallerRoot + "Products")) {
        if (!IsGuidText(code))
            continue;
        if (std::optional<TInstalledProduct> product = ReadProduct(hive, code))
            products.push_back(std::move(*product));
    }
    return products;
}

void TRegistryInstaller::RecordProduct(THive hive, const TInstalledProduct& product) {
    RequireGuid(product.ProductCode, "product code");
    if (!product.UpgradeCode.empty())
        RequireGuid(product.UpgradeCode, "upgrade code");
    // Removing the earlier record first also drops its link under the old upgrade code. Without
    // this, a product whose upgrade code changed would still be listed under the old one.
    FRegistry.RunInTransaction(hive, [&] {
        ForgetProduct(hive, product.ProductCode);
        const std::string key = ProductKey(product.ProductCode);
        FRegistry.CreateKey(hive, key);
        FRegistry.SetValue(hive, key, "VersionString", TRegValue::String(product.VersionString));
        FRegistry.SetValue(hive, key, "ProductName", TRegValue::String(product.ProductName));
        FRegistry.SetValue(hive, key, "UpgradeCode", TRegValue::String(product.UpgradeCode));
        FRegistry.SetValue(hive, key, "InstallLocation", TRegValue::String(product.InstallLocation));
        FRegistry.SetValue(hive, key, "InstallDate", TRegValue::String(product.InstallDate));
        if (!product.Files.empty())
            FRegistry.SetValue(hive, key, "Files", TRegValue::MultiString(product.Files));
        if (!product.UpgradeCode.empty()) {
            const std::string related = UpgradeCodeKey(product.UpgradeCode);
            FRegistry.CreateKey(hive, related);
            // The product code is the value's name under the upgrade-code key; its data stays
            // empty.
            FRegistry.SetValue(hive, related, product.ProductCode, TRegValue::String(""));
        }
    });
}

bool TRegistryInstaller::ForgetProduct(THive hive, const std::string& productCode) {
    RequireGuid(productCode, "product code");
    bool existed = false;
    FRegistry.RunInTransaction(hive, [&] {
        const std::optional<TInstalledProduct> product = ReadProduct(hive, productCode);
        if (!product)
            return;
        existed = true;
        // A plain test rather than RequireGuid, so a record with an empty or malformed upgrade
        // code can still be deleted.
        if (IsGuidText(product->UpgradeCode)) {
            const std::string related = UpgradeCodeKey(product->UpgradeCode);
            FRegistry.DeleteValue(hive, related, productCode);
            // The upgrade-code key is removed together with its last related product.
            if (FRegistry.EnumValues(hive, related).empty())
                FRegistry.DeleteKey(hive, related);
        }
        FRegistry.DeleteKey(hive, ProductKey(productCode));
    });
    return existed;
}

} // namespace cv
