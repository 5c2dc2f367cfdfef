// The process-wide services the updater reaches the operating system and the user interface through.
// Start-up (or a test) sets them once before anything uses them; they are never changed while
// worker threads run.
#pragma once

namespace cv {

class IRegistry;
class ISystem;
class IInstaller;
class IShell;
class IAddressProbe;
class INetDrives;
class IClock;
class ITimerFactory;
class IUiThread;
class IMessageBox;
class IFatalStop;
class ICredentialsPrompt;
class IAutostart;

struct TServices {
    IRegistry* Registry = nullptr;
    ISystem* System = nullptr;
    IInstaller* Installer = nullptr;
    IShell* Shell = nullptr;
    IAddressProbe* AddressProbe = nullptr;
    INetDrives* NetDrives = nullptr;
    IClock* Clock = nullptr;
    ITimerFactory* Timers = nullptr;
    IUiThread* UiThread = nullptr;
    IMessageBox* MessageBox = nullptr;
    IFatalStop* FatalStop = nullptr;
    ICredentialsPrompt* CredentialsPrompt = nullptr;
    IAutostart* Autostart = nullptr;
};

TServices& Services();

} // namespace cv
