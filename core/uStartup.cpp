/*
 * Runs the start-up steps that come before the main window, and keeps the application title and
 * the web-folder answer in function-local statics that the accessors read. InitializeProcess
 * checks both seams first, then forms the paths, creates the download folder, resets the
 * configuration, calls CredentialsPromptLock, stores the web-folder answer, reads the product name
 * and takes the lock under that name. The title changes only once the lock is held.
 */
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
#include <stdexcept>
#include <system_error>

namespace cv {
namespace {

std::string& Title() {
    // Stays DefaultLockName until step A9 of a process that got the lock.
    static std::string title = DefaultLockName;
    return title;
}

bool& WebFolderComponents() {
    static bool ok = false;
    return ok;
}

} // namespace

const std::string& ApplicationTitle() {
    return Title();
}

std::string LockNameFor(const std::string& storedProductName) {
    return storedProductName.empty() ? DefaultLockName : storedProductName;
}

void InitApplicationPaths() {
    const ISystem& system = RequiredService(Services().System, "System");
    const std::filesystem::path executable = system.ExecutablePath();
    InitAppPaths(executable.parent_path().string(), system.LocalAppDataFolder());
}

bool CreateDownloadFolder() {
    std::error_code error;
    // The error of the creation is not checked: whether the folder exists afterwards decides, so a
    // folder that is already there counts as success.
    std::filesystem::create_directories(AppPaths().DownloadFolder, error);
    if (std::filesystem::is_directory(AppPaths().DownloadFolder, error))
        return true;
    RequiredService(Services().MessageBox, "MessageBox")
        .Show(gettext("The updater was not able to create the temporary download directory.\r\n"
                      "\r\n"
                      "For further information look at the log file and contact your "
                      "administrator!"),
              {}, TMsgIcon::Error, TMsgButtons::Ok);
    return false;
}

bool WebFolderComponentsOk() {
    return WebFolderComponents();
}

TStartDecision InitializeProcess(ISingleInstanceLock& lock, const TProcessSeams& seams) {
    if (!seams.SetApplicationTitle)
        throw std::logic_error("The application title seam is not set");
    if (!seams.CheckWebFolderComponents)
        throw std::logic_error("The web-folder components seam is not set");
    InitApplicationPaths();                                   // A1, A2
    CreateDownloadFolder();                                   // A3
    Config() = TConfig{};                                     // A4
    CredentialsPromptLock();                                  // A5
    WebFolderComponents() = seams.CheckWebFolderComponents(); // A6
    std::string storedName;                                   // A7
    try {
        // When the read throws, storedName stays empty and LockNameFor gives DefaultLockName.
        storedName = TUReg().ReadString("", "productname");
    } catch (const ERegistryError&) {
        // A product name of another kind than text names no lock; the default does. The
        // configuration load reports the broken value.
    }
    const std::string name = LockNameFor(storedName);
    // When another process holds the lock, the title keeps its earlier value and
    // SetApplicationTitle is not called.
    if (!lock.Acquire(name)) // A8
        return TStartDecision::AlreadyRunning;
    // Set before the seam runs, so ApplicationTitle already returns the new name while the UI
    // applies it.
    Title() = name; // A9
    seams.SetApplicationTitle(name);
    return TStartDecision::Run;
}

} // namespace cv
