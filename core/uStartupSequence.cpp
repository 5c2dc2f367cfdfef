/*
 * Drives the main window's start-up through IStartupHost, using the configuration loaded in step
 * B3 and the settings store. Run calls the host's steps in a fixed order. A due first-run notice
 * switches to the settings page and ends the run there. ParseCommandLine and FirstRunNoticeDue
 * decide from their arguments alone. SaveUserNameAtQuit belongs to the quit path.
 */
#include "core/uStartupSequence.h"

#include "core/IMessageBox.h"
#include "core/uConfig.h"
#include "core/uFileVersion.h"
#include "core/uLogger.h"
#include "core/uPaths.h"
#include "core/uServices.h"
#include "core/uTranslate.h"
#include "core/uUReg.h"
#include "platform/IRegistry.h"
#include "platform/ISystem.h"

#include <filesystem>
#include <system_error>

namespace cv {
namespace {

// Page numbers for ReopenPage: the updates page and the settings page.
constexpr int PageUpdates = 0;
constexpr int PageSettings = 2;

} // namespace

TCommand ParseCommandLine(const std::vector<std::string>& arguments) {
    if (arguments.empty())
        return TCommand::None;
    const std::string& first = arguments.front();
    // Only the first argument counts; for example {"now", "-c"} gives Now.
    if (first == "-c" || first == "-configure" || first == "--configure" || first == "configure")
        return TCommand::Configure;
    if (first == "-n" || first == "-now" || first == "--now" || first == "now")
        return TCommand::Now;
    if (first == "--help")
        return TCommand::Help;
    if (first == "--version")
        return TCommand::Version;
    return TCommand::None;
}

bool FirstRunNoticeDue(const std::string& updateServerUrl, bool icheckExists) {
    return updateServerUrl == "http://" && !icheckExists;
}

TStartupSequence::TStartupSequence(IStartupHost& host, std::vector<std::string> arguments)
    : FHost(host), FArguments(std::move(arguments)) {}

void TStartupSequence::Run() {
    FHost.TranslateWindow(); // B1
    const std::optional<std::string> version =
        GetFileVersionText(RequiredService(Services().System, "System").ExecutablePath()); // B2
    // A version that cannot be read is logged as UnknownFileVersion and does not stop the start.
    Logger().Info("CVUpdater v" + version.value_or(UnknownFileVersion) + " starting.");
    // Has to run before Config() is read below, because steps B4 and B8 take their values from it.
    LoadConfig(); // B3
    const TConfig& config = Config();
    FHost.SetProductTitle(config.productname);                           // B4
    FHost.SetAboutCaption(gettext("&About") + " " + config.productname); // B5
    FHost.ApplyTheme();                                                  // B6
    FHost.CreateUpdateSearch();                                          // B7
    FHost.SetAutoUpdateMark(config.automaticupdate);                     // B8
    FHost.InitFrames();                                                  // B9
    FHost.ShowCachedUpdates();                                           // B10
    FHost.ReopenPage(PageUpdates);                                       // B11
    FHost.RefreshTray();
    // After the notice, B13 to B15 are skipped, so a -now or -configure argument does nothing in
    // this run.
    if (FirstRunNotice()) // B12
        return;
    RunCommandLine();        // B13
    DeleteInstallerLog();    // B14
    FHost.RestoreDocstore(); // B15
}

bool TStartupSequence::FirstRunNotice() {
    TUReg reg;
    if (!FirstRunNoticeDue(Config().updateserverurl, reg.ValueExists("", "icheck")))
        return false;
    // Written before the box is shown, so the next start finds icheck and shows no notice.
    reg.WriteBool("", "icheck", true);
    RequiredService(Services().MessageBox, "MessageBox")
        .Show(gettext("No Update Server defined. Please check your configuration settings."),
              gettext("Warning"), TMsgIcon::Warning, TMsgButtons::Ok);
    FHost.ReopenPage(PageSettings);
    FHost.Show();
    FHost.FocusUpdateServerURL();
    return true;
}

void TStartupSequence::RunCommandLine() {
    switch (ParseCommandLine(FArguments)) {
    case TCommand::Configure:
        FHost.ReopenPage(PageSettings);
        FHost.Show();
        break;
    case TCommand::Now:
        FHost.CheckNow();
        break;
    case TCommand::None:
    case TCommand::Help:
    case TCommand::Version:
        break;
    }
}

void TStartupSequence::DeleteInstallerLog() {
    std::error_code ignored; // a log that cannot be deleted is left for the next start
    // With the error code, is_regular_file gives false on any failure, so a missing log is simply
    // skipped.
    if (std::filesystem::is_regular_file(AppPaths().InstallerLogPath, ignored))
        std::filesystem::remove(AppPaths().InstallerLogPath, ignored);
}

void SaveUserNameAtQuit() {
    // Only a store error is caught and logged under the quit handler's name; other exceptions pass
    // on.
    try {
        TUReg().WriteString("", "savedusername", Config().docstore.username);
    } catch (const ERegistryError& error) {
        LogError("uMain", "OnMenuQuitClick", error.what());
    }
}

} // namespace cv
