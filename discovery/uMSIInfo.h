// The installed product of one upgrade code, as the Windows Installer reports it. Any thread; it only
// asks the installer service. Failures of the installer's queries are not reported: they show as an
// empty product code and empty answers, which the rest of the updater reads as "not installed".
#pragma once

#include <string>

namespace cv {

class IInstaller;

class TMSIInfo {
public:
    // Asks Services().Installer; throws std::logic_error when no installer service is set.
    explicit TMSIInfo(const std::string& upgradeCode);
    TMSIInfo(IInstaller& installer, const std::string& upgradeCode);

    // The first installed product related to the upgrade code; empty when there is none.
    const std::string& ProductCode() const { return FProductCode; }

    // A property of that product; empty when there is no product or the query fails.
    std::string GetProductInfo(const std::string& property) const;
    // The installed version, for example 6.18.2; empty when the product is not installed.
    std::string GetVersion() const;

private:
    IInstaller* FInstaller;
    std::string FProductCode;
};

} // namespace cv
