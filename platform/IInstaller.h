// The Windows Installer's product queries: which products an upgrade code relates to, and what the
// installer recorded about an installed product. Any thread.
// Errors: never thrown; every call reports its outcome as a status, as msi.dll does.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace cv {

// The Windows error numbers the installer's queries answer with.
enum class TMsiStatus : std::uint32_t {
    Success = 0,
    InvalidParameter = 87,  // not a GUID in braces, or an empty property name
    NoMoreItems = 259,      // the index is past the last related product
    UnknownProduct = 1605,  // no product of that code is installed
    UnknownProperty = 1608, // the product has no such property
    BadConfiguration = 1610 // the installer's records could not be read
};

struct TMsiResult {
    TMsiStatus Status = TMsiStatus::Success;
    std::string Value; // the answer when Status is Success, else empty

    bool Ok() const { return Status == TMsiStatus::Success; }
};

class IInstaller {
public:
    virtual ~IInstaller() = default;

    // MsiEnumRelatedProducts: the product code (a GUID in braces) of the index-th installed product
    // that carries the upgrade code; NoMoreItems past the last one.
    virtual TMsiResult MsiEnumRelatedProducts(const std::string& upgradeCode, std::uint32_t index) = 0;

    // MsiGetProductInfo: a property of an installed product, for example "VersionString",
    // "ProductName", "InstallLocation", "InstallDate" (yyyymmdd).
    virtual TMsiResult MsiGetProductInfo(const std::string& productCode, const std::string& property) = 0;

    // A number that changes whenever the installer's records change, by any process: two equal
    // answers mean that every query above would answer as before. Nothing when the installer cannot
    // tell, so the caller has to assume a change.
    virtual std::optional<std::int64_t> ChangeStamp() = 0;
};

} // namespace cv
