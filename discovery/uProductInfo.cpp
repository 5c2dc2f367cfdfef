/*
 * Builds the update record from one product of the update document. Each text is copied; the
 * release date, icon and importance are converted, with failures logged or replaced by defaults.
 * The display name is derived from Name and Version, the requirement is evaluated once, and the
 * installed version is asked of the Windows Installer through Update. The package path helpers
 * derive the local file from URL through PackageFileName on every call.
 */
#include "discovery/uProductInfo.h"

#include "core/uLogger.h"
#include "core/uPaths.h"
#include "discovery/uConvert.h"
#include "discovery/uMSIInfo.h"
#include "discovery/uPackagePath.h"
#include "discovery/uXMLProducts.h"

#include <stdexcept>

namespace cv {
namespace {

// Reads up to maxDigits decimal digits at pos; false when there is none.
bool ReadNumber(const std::string& text, std::size_t& pos, std::size_t maxDigits, int& value) {
    // pos is left after the last digit read: with maxDigits 2, "123" reads 12 and leaves pos on
    // the 3, which the caller then rejects because no dot follows.
    const std::size_t start = pos;
    value = 0;
    while (pos < text.size() && pos - start < maxDigits && text[pos] >= '0' && text[pos] <= '9')
        value = value * 10 + (text[pos++] - '0');
    return pos > start;
}

// A day written "dd.mm.yyyy": day and month of one or two digits, a four-digit year, blanks around.
TDateTime ParseReleaseDate(const std::string& text) {
    const auto invalid = [&text] { return EConvertError("'" + text + "' is not a valid date"); };
    std::size_t pos = text.find_first_not_of(' ');
    if (pos == std::string::npos)
        throw invalid();
    int day = 0, month = 0, year = 0;
    if (!ReadNumber(text, pos, 2, day) || pos >= text.size() || text[pos++] != '.' ||
        !ReadNumber(text, pos, 2, month) || pos >= text.size() || text[pos++] != '.')
        throw invalid();
    // Counting from yearStart rejects short years: "1.2.99" reads 99 in two digits and throws.
    const std::size_t yearStart = pos;
    if (!ReadNumber(text, pos, 4, year) || pos - yearStart != 4 ||
        text.find_first_not_of(' ', pos) != std::string::npos)
        throw invalid();
    try {
        // Encode's invalid_argument for an impossible day, such as day 31 in month 2, becomes the
        // same conversion error the constructor catches and logs.
        return TDateTime::Encode(year, month, day);
    } catch (const std::invalid_argument&) {
        throw invalid();
    }
}

std::uint8_t ParseImportance(const std::string& text) {
    // An empty text and a text that is no integer both give the default 100.
    if (text.empty())
        return 100;
    try {
        // Only the low eight bits are kept: 300 gives 44, -1 gives 255.
        return static_cast<std::uint8_t>(static_cast<std::uint32_t>(StrToInt32(text)) & 0xFFu);
    } catch (const EConvertError&) {
        return 100;
    }
}

} // namespace

TProductInfo::TProductInfo(const TXMLProduct& product) {
    Name = product.Name();
    UpgradeCode = product.UpgradeCode();
    Version = product.Version();

    const std::string releaseDate = product.ReleaseDate();
    if (!releaseDate.empty()) {
        try {
            ReleaseDate = ParseReleaseDate(releaseDate);
        } catch (const EConvertError& error) {
            LogError("TProductInfo", "Create", std::string("Error parsing release date: ") + error.what());
        }
    }

    URL = product.URL();
    InfoURL = product.InfoURL();
    MD5 = product.MD5();

    const std::string icon = product.Icon();
    if (!icon.empty()) {
        try {
            Icon = TIcon::Load(DecodeIconText(icon));
        } catch (const EInvalidIcon& error) {
            LogError("TProductInfo", "Create", std::string("Error creating icon: ") + error.what());
        }
    }

    Importance = ParseImportance(product.Importance());
    InstallParams = product.InstallParams();

    // A name that already holds the version is shown as it is: Name "Tool 2.1" with Version "2.1"
    // stays "Tool 2.1", while Name "Tool" becomes "Tool 2.1".
    if (!Version.empty() && Name.find(Version) != std::string::npos)
        DisplayName = Name;
    else
        DisplayName = Name + " " + Version;

    // RequirementMet is set only here; later Update calls refresh InstalledVersion alone.
    RequirementMet = product.Get_Requirement();
    Update();
}

void TProductInfo::Update() {
    try {
        // TMSIInfo throws std::logic_error when no installer service is set; that and any other
        // std::exception keep the previous InstalledVersion.
        InstalledVersion = TMSIInfo(UpgradeCode).GetVersion();
    } catch (const std::exception& error) {
        LogError("TProductInfo", "Update",
                 std::string("Error reading installed product version: ") + error.what());
    }
}

std::string TProductInfo::LocalPackagePath() const {
    const TPackageFileName file = PackageFileName(URL);
    // The name is appended to DownloadFolder without adding a separator.
    return file.Name.empty() ? std::string() : AppPaths().DownloadFolder + file.Name;
}

std::string TProductInfo::LocalPackagePathError() const {
    // Each call decodes URL anew, so both methods follow its current value.
    return PackageFileName(URL).Error;
}

} // namespace cv
