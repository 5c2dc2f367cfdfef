// cvupdater: the tray program.
#include "core/uServices.h"
#include "core/uStartup.h"
#include "core/uStartupSequence.h"
#include "core/uTranslate.h"
#include "core/uUReg.h"
#include "docstore/uWebClient.h"
#include "platform/linux/TFlockSingleInstanceLock.h"
#include "platform/linux/TGvfsNetDrives.h"
#include "platform/linux/TLinuxAddressProbe.h"
#include "platform/linux/TLinuxShell.h"
#include "platform/linux/TLinuxSystem.h"
#include "platform/linux/TRegistryInstaller.h"
#include "platform/linux/TSqliteRegistry.h"
#include "platform/linux/TTerminationSignals.h"
#include "platform/linux/TXdgAutostart.h"
#include "platform/uProgramVersion.h"
#include "ui/TQtMessageBox.h"
#include "ui/TQtRuntime.h"
#include "ui/TQtSignalQuit.h"
#include "ui/uAuthInfo.h"
#include "ui/uMain.h"
#include "ui/uTranslateComponent.h"

#include <QApplication>

#include <cstdio>
#include <optional>

namespace {

const char* const Help =
    "cvupdater: the per-user updater of the Calvarin client software. It lives in the notification\n"
    "area, checks the configured update server on a schedule or on request, installs the updates the\n"
    "user picks, and maps the user's Docstore as a drive. One instance runs per session.\n"
    "\n"
    "Usage: cvupdater [-c | -n | --help | --version]\n"
    "  -c, -configure, --configure, configure   open the window on the settings page\n"
    "  -n, -now, --now, now                     start an update check at once\n"
    "  --help                                   show this text\n"
    "  --version                                print the version\n"
    "Only the first argument counts; any other is ignored.\n"
    "\n"
    "Settings: the registry stand-in $XDG_CONFIG_HOME/Calvarin/registry/HKCU.sqlite (~/.config/...),\n"
    "key Software\\Calvarin\\UPDATER (see cvreg). Log, cached update.xml and downloads:\n"
    "$XDG_DATA_HOME/Calvarin/CVUpdater/ (~/.local/share/...). Docstore drive letters of the session:\n"
    "$XDG_RUNTIME_DIR/calvarin-drives/. SIGTERM and SIGINT end it like the tray menu's Quit.\n";

} // namespace

int main(int argc, char* argv[]) {
    // Answered before anything starts: no display, lock, log or settings are needed for them.
    if (argc > 1) {
        switch (cv::ParseCommandLine({argv[1]})) {
        case cv::TCommand::Help:
            std::fputs(Help, stdout);
            return 0;
        case cv::TCommand::Version:
            std::printf("cvupdater %s\n", cv::RunningProgramVersion().c_str());
            return 0;
        default:
            break;
        }
    }
    // Before any thread exists, so that every thread leaves the two signals to the pipe.
    cv::TTerminationSignals termination;
    QApplication app(argc, argv);
    // The main window stays hidden: closing the last message box must not end the updater.
    QApplication::setQuitOnLastWindowClosed(false);
    cv::TQtSignalQuit signalQuit(termination);

    cv::TQtUiThread uiThread;
    cv::TQtTimerFactory timers;
    cv::TQtClock clock;
    cv::TQtMessageBox messageBox;
    cv::TQtFatalStop fatalStop;
    cv::TLinuxSystem system;
    cv::TSqliteRegistry registry;
    cv::TRegistryInstaller installer(registry);
    cv::TLinuxShell shell;
    cv::TLinuxAddressProbe addressProbe;
    cv::TXdgAutostart autostart;
    cv::TQtCredentialsPrompt credentialsPrompt;
    cv::TServices& services = cv::Services();
    services.UiThread = &uiThread;
    services.Timers = &timers;
    services.Clock = &clock;
    services.MessageBox = &messageBox;
    services.FatalStop = &fatalStop;
    services.System = &system;
    services.Registry = &registry;
    services.Installer = &installer;
    services.Shell = &shell;
    services.AddressProbe = &addressProbe;
    services.Autostart = &autostart;
    services.CredentialsPrompt = &credentialsPrompt;

    // The language is chosen before the first window, the download folder's error box included.
    cv::InitTranslations(system.ExecutablePath());
    cv::InstallToolkitTranslator(app);

    cv::TFlockSingleInstanceLock singleInstanceLock;
    cv::TProcessSeams seams;
    seams.SetApplicationTitle = [](const std::string& title) {
        QApplication::setApplicationDisplayName(QString::fromLocal8Bit(title.c_str()));
    };
    seams.CheckWebFolderComponents = [] { return cv::CheckWebFolderComponents(); };
    if (cv::InitializeProcess(singleInstanceLock, seams) == cv::TStartDecision::AlreadyRunning)
        return 0;
    // A signal that closed a box of the initialisation ends the program before its window exists.
    if (signalQuit.Requested()) {
        singleInstanceLock.Release();
        services = cv::TServices{};
        return 0;
    }
    // The Docstore's server is trusted as the download servers are: the administrator's root value
    // "insecuretls" lets an untrusted certificate pass for both.
    cv::TGvfsNetDrives netDrives({.InsecureTls = cv::TUReg().ReadBool("", "insecuretls")});
    services.NetDrives = &netDrives;

    std::vector<std::string> arguments;
    const QStringList qtArguments = QCoreApplication::arguments(); // Qt's own options removed
    for (qsizetype i = 1; i < qtArguments.size(); ++i)
        arguments.push_back(qtArguments[i].toLocal8Bit().toStdString());
    {
        cv::TMainForm mainForm(std::move(arguments));
        if (!signalQuit.Requested())
            QApplication::exec();
    }
    singleInstanceLock.Release();
    services = cv::TServices{};
    return 0;
}
