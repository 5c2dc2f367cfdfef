// The process-wide services the updater reaches the operating system and the user interface through.
// Start-up (or a test) sets them once before anything uses them; they are never changed while
// worker threads run.
#pragma once

#include <stdexcept>
#include <string>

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

// A service that start-up (or a test) has to set before its first use was not set: a programming
// error. Code that catches the errors of an operation lets this one pass.
class EServiceNotSet : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// The service, or EServiceNotSet naming it: a missing service fails loudly, never as a skipped step
// or as an error of the service itself.
template <typename T> T& RequiredService(T* service, const char* name) {
    if (service == nullptr)
        throw EServiceNotSet(std::string("The ") + name + " service is not set");
    return *service;
}

} // namespace cv
