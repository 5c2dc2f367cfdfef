// The configuration: the in-memory copy of every setting, one process-wide value per setting, named
// by its registry value name below "Software\Calvarin\UPDATER\". Values are written on the UI thread
// only; workers read them. Loading and saving go through the settings store (uUReg).
#pragma once

#include "core/uDateTime.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace cv {

struct TDocstoreConfig {
    std::string server;
    std::string username;
    std::string password;
    std::string driveletter;
    bool startup = false;
    bool connected = false;
};

// The built-in values (start-up step A4) are the member initialisers.
struct TConfig {
    bool automaticupdate = true;
    std::uint8_t updatecheckinterval = 1;
    std::int32_t retryinterval = 30;
    std::string updateserverurl;
    bool updateuseproxy = false;
    std::string updateproxyurl;
    std::int32_t updateproxyport = 0;
    bool updateuseproxyauth = false;
    std::string updateproxyusername;
    std::string updateproxypassword;
    std::uint8_t loglevel = 1;
    bool logforceflush = false;
    TDateTime lastupdatecheck{0.0};
    std::string productname = "Calvarin Updater";
    bool uinteract = true;
    bool testmode = false;
    std::string productversion;
    bool msilog = false;
    std::string savedusername;
    TDocstoreConfig docstore;

    // Computed at load time, never stored.
    int osmajorversion = 0;
    bool autostart = false;
    // Root value "insecuretls", read silently, never saved: TLS peer verification off for private
    // servers.
    bool insecuretls = false;
};

TConfig& Config();

// Process-wide flags. Any thread.
extern std::atomic<bool> PreferIPv6;
extern std::atomic<bool> CancelRequested;
// Set once the application has been told to end (Quit, SIGTERM, SIGINT): waits for other programs
// stop waiting then.
extern std::atomic<bool> TerminateRequested;

} // namespace cv

namespace cv {

// UI thread.
void LoadConfig();
void SaveConfig();
void SaveLastCheckTime(TDateTime time);

// Cached credentials per server ("SESSIONS\" + server). Any thread.
void SaveCredentials(const std::string& server, const std::string& user, const std::string& password);
void SaveCredentialsDocstore(const std::string& server, const std::string& user, const std::string& password);
bool LoadCredentials(const std::string& server, std::string& user, std::string& password);
void ClearCredentials(const std::string& server);

// Skipped updates (BLACKLIST): the value named by the upgrade code holds the skipped version.
bool IsSkipped(const std::string& upgradeCode, const std::string& version);
void SkipUpdate(const std::string& upgradeCode, const std::string& version);
int SkippedCount();
int ClearSkipped();

} // namespace cv
