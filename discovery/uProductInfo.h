// The update record: one product of the update description document with its values converted and
// the version of the same product installed on this machine.
//
// Records are created, updated and read on the user-interface thread. They are shared: the update
// search's list holds them, and a page or an installation run that took one keeps it valid after the
// search dropped it.
#pragma once

#include "core/uDateTime.h"
#include "discovery/uIcon.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace cv {

class TXMLProduct;

class TProductInfo {
public:
    // Reads the product's texts and converts them; a release date or icon that cannot be converted
    // is logged and left empty, an importance that is no integer becomes 100. Evaluates the
    // requirement once and reads the installed version. Errors that are no conversion errors (a
    // malformed value element, a requirement comparison that cannot convert its value) propagate.
    explicit TProductInfo(const TXMLProduct& product);
    virtual ~TProductInfo() = default;

    std::string DisplayName;
    std::string Name;
    std::string UpgradeCode;
    std::string Version;
    TDateTime ReleaseDate; // the release day at midnight; 0 when there is none
    std::string URL;
    std::string InfoURL; // empty: no information page
    std::string MD5;
    std::optional<TIcon> Icon; // nothing: the theme's default icon
    std::string InstallParams;
    std::string InstalledVersion; // empty when no product of the upgrade code is installed
    std::uint8_t Importance = 100;
    bool RequirementMet = false;

    // Reads InstalledVersion again through the Windows Installer. A failure is logged and keeps the
    // previous value.
    void Update();

    // The download folder followed by the package's file name (the last segment of URL after
    // percent-decoding). Empty when URL names no file that could stay inside the download folder;
    // LocalPackagePathError then says why.
    std::string LocalPackagePath() const;
    std::string LocalPackagePathError() const;
};

using TProductInfoArray = std::vector<std::shared_ptr<TProductInfo>>;

// The skipped-updates list (settings section BLACKLIST) for a record: skipped when its version
// equals the entry of its upgrade code without regard to case; skipping replaces the entry.
bool IsSkipped(const TProductInfo& record);
void SkipUpdate(const TProductInfo& record);

} // namespace cv
