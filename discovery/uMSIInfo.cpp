#include "discovery/uMSIInfo.h"

#include "core/uServices.h"
#include "platform/IInstaller.h"

#include <stdexcept>

namespace cv {
namespace {

// The answer buffers the installer is asked with, terminator included: a product code is a GUID in
// braces (38 characters); a longer answer does not fit and counts as a failed call.
constexpr std::size_t ProductCodeBufferSize = 39;
constexpr std::size_t PropertyBufferSize = 260;

IInstaller& ServiceInstaller() {
    return RequiredService(Services().Installer, "Installer");
}

} // namespace

TMSIInfo::TMSIInfo(const std::string& upgradeCode) : TMSIInfo(ServiceInstaller(), upgradeCode) {}

TMSIInfo::TMSIInfo(IInstaller& installer, const std::string& upgradeCode) : FInstaller(&installer) {
    // Only the first related product counts.
    TMsiResult related = FInstaller->MsiEnumRelatedProducts(upgradeCode, 0);
    if (related.Ok() && related.Value.size() < ProductCodeBufferSize)
        FProductCode = std::move(related.Value);
}

std::string TMSIInfo::GetProductInfo(const std::string& property) const {
    if (FProductCode.empty())
        return {};
    TMsiResult info = FInstaller->MsiGetProductInfo(FProductCode, property);
    if (!info.Ok() || info.Value.size() >= PropertyBufferSize)
        return {};
    return std::move(info.Value);
}

std::string TMSIInfo::GetVersion() const {
    return GetProductInfo("VersionString");
}

} // namespace cv
