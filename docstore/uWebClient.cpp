/*
 * Checks what the system's WebDAV client needs before the Docstore drive can be mapped, and
 * changes its BasicAuthLevel. On 32-bit systems it compares the web-folder components' file
 * versions against fixed minimums. It reads the level directly from the registry but sets it by
 * running the cvreg tool elevated. The system and registry services are fetched from Services() on
 * each call.
 */
#include "docstore/uWebClient.h"

#include "core/uLogger.h"
#include "core/uServices.h"
#include "discovery/uVersions.h"
#include "install/uUtils.h"
#include "platform/IRegistry.h"
#include "platform/ISystem.h"

#include <array>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

#if !defined(CV_KB2123563_URL) || !defined(CV_KB907306_URL)
#error "CV_KB2123563_URL and CV_KB907306_URL come from the build (docstore/CMakeLists.txt)"
#endif

namespace cv {

namespace {

// SetBasicAuthLevelTo2 spells this same path in its tool arguments, so the two must change
// together.
constexpr const char* WebClientKey = "SYSTEM\\CurrentControlSet\\services\\WebClient\\Parameters";

// Below the common program files folder, with the oldest version that works.
constexpr std::array<std::pair<const char*, const char*>, 5> WebFolderComponents = {{
    {"/microsoft shared/web server extensions/40/bin/fp4autl.dll", "4.0.2.3216"},
    {"/microsoft shared/web server extensions/40/bin/fp4awec.dll", "4.0.2.2611"},
    {"/system/ole db/msdaipp.dll", "11.0.6715.15"},
    {"/system/ole db/msdapml.dll", "11.0.5510.0"},
    {"/microsoft shared/web folders/msonsext.dll", "11.0.6715.15"},
}};

ISystem& System() {
    return RequiredService(Services().System, "System");
}

} // namespace

std::string BasicAuthArticleURL() {
    return CV_KB2123563_URL;
}

std::string WebFolderUpdateURL() {
    return CV_KB907306_URL;
}

bool CheckWebFolderComponents() {
    if (System().Is64Bit())
        return true;
    // When COMMONPROGRAMFILES is unset the folder is empty, so each path starts with "/".
    const char* common = std::getenv("COMMONPROGRAMFILES");
    const std::string folder = common ? common : "";
    for (const auto& [component, minimum] : WebFolderComponents) {
        const std::string path = folder + component;
        std::error_code error;
        // A failed existence check sets error instead of throwing, and counts as missing.
        if (!std::filesystem::exists(path, error))
            return false;
        // A file without version information counts as too old.
        const std::optional<std::string> version = System().FileVersionText(path);
        if (!version)
            return false;
        try {
            // Only an older file fails; an equal version passes. For example, 11.0.6715.14 against
            // the minimum 11.0.6715.15 fails. Version text that cannot be compared throws, which
            // counts as too old.
            if (CompareVersions(*version, minimum) == VersionOrder::SecondNewer)
                return false;
        } catch (const std::exception&) {
            return false;
        }
    }
    return true;
}

bool BasicAuthLevelIs2() {
    try {
        IRegistry& registry = RequiredService(Services().Registry, "Registry");
        const std::optional<TRegValue> level =
            registry.GetValue(THive::LocalMachine, WebClientKey, "BasicAuthLevel");
        // The size test comes before AsDword, so data of the wrong length never reads as the
        // number.
        return level && level->Type == TRegType::Dword && level->Data.size() == 4 && level->AsDword() == 2;
    } catch (const ERegistryError&) {
        return false;
    }
}

bool SetBasicAuthLevelTo2() {
    try {
        const std::string tool =
            (std::filesystem::path(System().ExecutablePath()).parent_path() / "cvreg").string();
        return RunElevated(
            0, tool,
            "ADD HKLM\\SYSTEM\\CurrentControlSet\\services\\WebClient\\Parameters /v BasicAuthLevel "
            "/t REG_DWORD /d 2 /f");
    } catch (const EServiceNotSet&) {
        throw;
    } catch (const std::exception& error) {
        Logger().Error(std::string("Error SetBasicAuthLevelTo2: ") + error.what());
        return false;
    }
}

} // namespace cv
