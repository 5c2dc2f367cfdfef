// cvupdater: the tray program.
#include "core/uServices.h"
#include "core/uStartup.h"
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
#include "ui/TQtMessageBox.h"
#include "ui/TQtRuntime.h"
#include "ui/TQtSignalQuit.h"
#include "ui/uAuthInfo.h"
#include "ui/uMain.h"
#include "ui/uTranslateComponent.h"

#include <QApplication>

#include <optional>

int main(int argc, char* argv[]) {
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
