#include "core/uStartup.h"

#include "core/IMessageBox.h"
#include "core/uConfig.h"
#include "core/uCredentialsPromptLock.h"
#include "core/uPaths.h"
#include "core/uServices.h"
#include "core/uTranslate.h"
#include "core/uUReg.h"
#include "platform/IRegistry.h"
#include "platform/ISingleInstanceLock.h"
#include "platform/ISystem.h"

#include <filesystem>
#include <system_error>

namespace cv {
namespace {

bool& WebFolderOk() {
    static bool ok = false;
    return ok;
}

std::string& Title() {
    static std::string title = DefaultLockName;
    return title;
}

} // namespace

bool WebFolderComponentsOk() {
    return WebFolderOk();
}

const std::string& ApplicationTitle() {
    return Title();
}

std::string LockNameFor(const std::string& storedProductName) {
    return storedProductName.empty() ? DefaultLockName : storedProductName;
}

void InitApplicationPaths() {
    const ISystem& system = *Services().System;
    const std::filesystem::path executable = system.ExecutablePath();
    InitAppPaths(executable.parent_path().string(), system.LocalAppDataFolder());
}

bool CreateDownloadFolder() {
    std::error_code error;
    std::filesystem::create_directories(AppPaths().DownloadFolder, error);
    if (std::filesystem::is_directory(AppPaths().DownloadFolder, error))
        return true;
    Services().MessageBox->Show(
        gettext("The updater was not able to create the temporary download directory.\r\n"
                "\r\n"
                "For further information look at the log file and contact your "
                "administrator!"),
        {}, TMsgIcon::Error, TMsgButtons::Ok);
    return false;
}

TStartDecision InitializeProcess(ISingleInstanceLock& lock, const TProcessSeams& seams) {
    InitApplicationPaths();                                                             // A1, A2
    CreateDownloadFolder();                                                             // A3
    Config() = TConfig{};                                                               // A4
    CredentialsPromptLock();                                                            // A5
    WebFolderOk() = seams.CheckWebFolderComponents && seams.CheckWebFolderComponents(); // A6
    std::string storedName;                                                             // A7
    try {
        storedName = TUReg().ReadString("", "productname");
    } catch (const ERegistryError&) {
        // A product name of another kind than text names no lock; the default does. The
        // configuration load reports the broken value.
    }
    const std::string name = LockNameFor(storedName);
    if (!lock.Acquire(name)) // A8
        return TStartDecision::AlreadyRunning;
    Title() = name; // A9
    if (seams.SetApplicationTitle)
        seams.SetApplicationTitle(name);
    return TStartDecision::Run;
}

} // namespace cv
