#include "core/uConfig.h"

#include "core/uDeleteFiles.h"
#include "core/uIPVersion.h"
#include "core/uLogger.h"
#include "core/uPaths.h"
#include "core/uServices.h"
#include "core/uUReg.h"
#include "platform/IAutostart.h"
#include "platform/IRegistry.h"
#include "platform/ISystem.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <stdexcept>
#include <variant>

namespace cv {

std::atomic<bool> PreferIPv6{false};
std::atomic<bool> CancelRequested{false};
std::atomic<bool> TerminateRequested{false};

TConfig& Config() {
    static TConfig config;
    return config;
}

namespace {

const std::string Root;
const std::string Docstore = "DOCSTORE";
const std::string Blacklist = "BLACKLIST";

std::string SessionSection(const std::string& server) {
    return "SESSIONS\\" + server;
}

// What a load puts in place of a value the store does not hold.
const TConfig& WhenMissing() {
    static const TConfig values = [] {
        TConfig c;
        c.productname = "CVUpdater";
        return c;
    }();
    return values;
}

using TField = std::variant<bool TConfig::*, std::uint8_t TConfig::*, std::int32_t TConfig::*,
                            std::string TConfig::*, TDateTime TConfig::*>;

struct TRootSetting {
    const char* Name;
    TField Field;
};

// The root settings whose absence is logged and saved, in the order they are loaded and saved.
const TRootSetting LoggedSettings[] = {
    {"automaticupdate", &TConfig::automaticupdate},
    {"updatecheckinterval", &TConfig::updatecheckinterval},
    {"retryinterval", &TConfig::retryinterval},
    {"updateserverurl", &TConfig::updateserverurl},
    {"updateuseproxy", &TConfig::updateuseproxy},
    {"updateproxyurl", &TConfig::updateproxyurl},
    {"updateproxyport", &TConfig::updateproxyport},
    {"updateuseproxyauth", &TConfig::updateuseproxyauth},
    {"updateproxyusername", &TConfig::updateproxyusername},
    {"updateproxypassword", &TConfig::updateproxypassword},
    {"loglevel", &TConfig::loglevel},
    {"logforceflush", &TConfig::logforceflush},
    {"lastupdatecheck", &TConfig::lastupdatecheck},
    {"productname", &TConfig::productname},
    {"uinteract", &TConfig::uinteract},
};

struct TReadInto {
    TUReg& Reg;
    const std::string& Section;
    const std::string& Name;
    TConfig& Target;
    void operator()(bool TConfig::*f) const { Target.*f = Reg.ReadBool(Section, Name); }
    // Held as the low 8 bits, so a value of another kind (-1) becomes 255.
    void operator()(std::uint8_t TConfig::*f) const {
        Target.*f = static_cast<std::uint8_t>(Reg.ReadInteger(Section, Name));
    }
    void operator()(std::int32_t TConfig::*f) const { Target.*f = Reg.ReadInteger(Section, Name); }
    void operator()(std::string TConfig::*f) const { Target.*f = Reg.ReadString(Section, Name); }
    void operator()(TDateTime TConfig::*f) const { Target.*f = Reg.ReadDateTime(Section, Name); }
};

struct TWriteFrom {
    TUReg& Reg;
    const std::string& Section;
    const std::string& Name;
    const TConfig& Source;
    void operator()(bool TConfig::*f) const { Reg.WriteBool(Section, Name, Source.*f); }
    void operator()(std::uint8_t TConfig::*f) const { Reg.WriteInteger(Section, Name, Source.*f); }
    void operator()(std::int32_t TConfig::*f) const { Reg.WriteInteger(Section, Name, Source.*f); }
    void operator()(std::string TConfig::*f) const { Reg.WriteString(Section, Name, Source.*f); }
    void operator()(TDateTime TConfig::*f) const { Reg.WriteDateTime(Section, Name, Source.*f); }
};

// Present values are read, absent ones take their fallback without a word.
void ReadSilently(TUReg& reg, const std::string& section, const std::string& name, TField field,
                  const TConfig& fallback, TConfig& c) {
    if (reg.ValueExists(section, name))
        std::visit(TReadInto{reg, section, name, c}, field);
    else
        std::visit([&](auto f) { c.*f = fallback.*f; }, field);
}

void ReadDocstoreSilently(TUReg& reg, const std::string& name, std::string TDocstoreConfig::*field,
                          TConfig& c) {
    c.docstore.*field = reg.ValueExists(Docstore, name) ? reg.ReadString(Docstore, name) : std::string();
}

void ReadDocstoreSilently(TUReg& reg, const std::string& name, bool TDocstoreConfig::*field, TConfig& c) {
    c.docstore.*field = reg.ValueExists(Docstore, name) && reg.ReadBool(Docstore, name);
}

// The log's threshold and flushing follow the settings as soon as they change.
void ApplyLogSettings() {
    Logger().SetThreshold(Config().loglevel);
    Logger().SetForceFlush(Config().logforceflush);
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    return text;
}

} // namespace

void LoadConfig() {
    TConfig& c = Config();
    TUReg reg;
    bool defaultUsed = false;
    Logger().Debug("About to load configuration from registry.");
    try {
        for (const TRootSetting& setting : LoggedSettings) {
            if (reg.ValueExists(Root, setting.Name))
                std::visit(TReadInto{reg, Root, setting.Name, c}, setting.Field);
            else {
                Logger().Warning(std::string("Unable to read setting for \"") + setting.Name +
                                 "\", falling back to default.");
                std::visit([&](auto f) { c.*f = WhenMissing().*f; }, setting.Field);
                defaultUsed = true;
            }
            ApplyLogSettings();
        }

        ReadSilently(reg, Root, "testmode", &TConfig::testmode, WhenMissing(), c);
        ReadSilently(reg, Root, "productversion", &TConfig::productversion, WhenMissing(), c);
        ReadSilently(reg, Root, "insecuretls", &TConfig::insecuretls, WhenMissing(), c);

        ReadDocstoreSilently(reg, "server", &TDocstoreConfig::server, c);
        ReadDocstoreSilently(reg, "username", &TDocstoreConfig::username, c);
        ReadDocstoreSilently(reg, "password", &TDocstoreConfig::password, c);
        ReadDocstoreSilently(reg, "driveletter", &TDocstoreConfig::driveletter, c);
        ReadDocstoreSilently(reg, "startup", &TDocstoreConfig::startup, c);
        ReadDocstoreSilently(reg, "connected", &TDocstoreConfig::connected, c);

        ReadSilently(reg, Root, "msilog", &TConfig::msilog, WhenMissing(), c);
        ReadSilently(reg, Root, "savedusername", &TConfig::savedusername, WhenMissing(), c);

        PreferIPv6 = GetIPVersionFromHost(c.updateserverurl);
    } catch (const EFatalStop&) {
        throw;
    } catch (const std::exception& e) {
        Logger().Error(std::string("Error loading configuration: ") + e.what());
        Logger().Error("Falling back to default settings.");
        defaultUsed = true;
    }

    if (Services().System != nullptr)
        c.osmajorversion = Services().System->OSMajorVersion();

    try {
        if (Services().Autostart != nullptr)
            c.autostart = Services().Autostart->Exists();
    } catch (const std::exception& e) {
        Logger().Error(std::string("Unable to read autostart information: ") + e.what());
    }

    if (defaultUsed)
        SaveConfig();
    Logger().Debug("Finished loading configuration from registry.");
}

void SaveConfig() {
    const TConfig& c = Config();
    TUReg reg;
    ApplyLogSettings();
    Logger().Debug("About to save configuration to registry.");
    try {
        for (const TRootSetting& setting : LoggedSettings)
            std::visit(TWriteFrom{reg, Root, setting.Name, c}, setting.Field);
        if (c.osmajorversion > 5 && !c.docstore.username.empty()) {
            reg.WriteString(Docstore, "server", c.docstore.server);
            reg.WriteString(Docstore, "username", c.docstore.username);
            reg.WriteString(Docstore, "password", c.docstore.password);
            reg.WriteString(Docstore, "driveletter", c.docstore.driveletter);
            reg.WriteBool(Docstore, "startup", c.docstore.startup);
            reg.WriteBool(Docstore, "connected", c.docstore.connected);
        }
        reg.WriteBool(Root, "msilog", c.msilog);
    } catch (const EFatalStop&) {
        throw;
    } catch (const std::exception& e) {
        Logger().Error(std::string("Error saving configuration: ") + e.what());
    }

    try {
        if (IAutostart* autostart = Services().Autostart) {
            if (c.autostart) {
                if (Services().System == nullptr)
                    throw std::runtime_error("The executable's path is unknown");
                autostart->Set(Services().System->ExecutablePath());
            } else if (autostart->Exists())
                autostart->Remove();
        }
    } catch (const std::exception& e) {
        Logger().Error(std::string("Unable to store autostart information: ") + e.what());
    }
    Logger().Debug("Finished saving configuration to registry.");
}

void SaveLastCheckTime(TDateTime time) {
    Config().lastupdatecheck = time;
    try {
        TUReg().WriteDateTime(Root, "lastupdatecheck", time);
        Logger().Debug("Successfully stored last update check time.");
    } catch (const EFatalStop&) {
        throw;
    } catch (const std::exception& e) {
        Logger().Error(std::string("Error saving last update check time: ") + e.what());
    }
}

void SaveCredentials(const std::string& server, const std::string& user, const std::string& password) {
    try {
        TUReg reg;
        reg.WriteString(SessionSection(server), "username", user);
        reg.WriteString(SessionSection(server), "password", password);
        reg.WriteString(Docstore, "username", user);
        Config().docstore.username = user;
        reg.WriteString(Docstore, "password", password);
        Config().docstore.password = password;
        Logger().Debug("Successfully stored credentials for " + server);
    } catch (const EFatalStop&) {
        throw;
    } catch (const std::exception& e) {
        LogError("uConfig", "SaveConfig", e.what());
    }
}

void SaveCredentialsDocstore(const std::string& server, const std::string& user,
                             const std::string& password) {
    try {
        TUReg reg;
        reg.WriteString(Docstore, "username", user);
        reg.WriteString(Docstore, "password", password);
        reg.WriteString(SessionSection(server), "username", user);
        Config().docstore.username = user;
        reg.WriteString(SessionSection(server), "password", password);
        Config().docstore.password = password;
        Logger().Debug("Successfully stored credentials for Docstore");
    } catch (const EFatalStop&) {
        throw;
    } catch (const std::exception& e) {
        LogError("uConfig", "SaveCredentialsDocstore", e.what());
    }
}

bool LoadCredentials(const std::string& server, std::string& user, std::string& password) {
    try {
        TUReg reg;
        if (!reg.KeyExists(Root, SessionSection(server)))
            return false;
        user = reg.ReadString(SessionSection(server), "username");
        const std::string& docstoreUser = Config().docstore.username;
        if (user == docstoreUser || (!user.empty() && docstoreUser.empty())) {
            password = reg.ReadString(SessionSection(server), "password");
            Logger().Debug("Successfully loaded cached credentials for " + server);
            return true;
        }

        // Cached for another user: nothing fetched with those credentials may stay behind.
        ClearCredentials(server);
        DiscardCachedDownloads();
        return false;
    } catch (const EFatalStop&) {
        throw;
    } catch (const std::exception& e) {
        LogError("uConfig", "SaveConfig", e.what());
        return false;
    }
}

void ClearCredentials(const std::string& server) {
    try {
        TUReg reg;
        if (reg.KeyExists(Root, SessionSection(server)))
            reg.DeleteKey(Root, SessionSection(server));
        Logger().Debug("Successfully cleared credentials for " + server);
    } catch (const EFatalStop&) {
        throw;
    } catch (const std::exception& e) {
        LogError("uConfig", "ClearCredentials", e.what());
    }
}

bool IsSkipped(const std::string& upgradeCode, const std::string& version) {
    return Lower(TUReg().ReadString(Blacklist, upgradeCode)) == Lower(version);
}

void SkipUpdate(const std::string& upgradeCode, const std::string& version) {
    TUReg().WriteString(Blacklist, upgradeCode, version);
}

int SkippedCount() {
    IRegistry* registry = Services().Registry;
    const std::string path = TUReg::SectionPath(Blacklist);
    try {
        if (registry == nullptr || !registry->KeyExists(THive::CurrentUser, path))
            return 0;
        return static_cast<int>(registry->EnumValues(THive::CurrentUser, path).size());
    } catch (const ERegistryError&) {
        return 0; // a key that cannot be opened counts as absent
    }
}

int ClearSkipped() {
    IRegistry* registry = Services().Registry;
    const std::string path = TUReg::SectionPath(Blacklist);
    std::vector<std::pair<std::string, TRegValue>> values;
    try {
        if (registry == nullptr || !registry->KeyExists(THive::CurrentUser, path))
            return 0;
        values = registry->EnumValues(THive::CurrentUser, path);
    } catch (const ERegistryError&) {
        return 0;
    }
    int attempted = 0;
    for (const auto& value : values) {
        ++attempted;
        try {
            registry->DeleteValue(THive::CurrentUser, path, value.first);
        } catch (const ERegistryError&) {
            // counted all the same: the caller reports the attempts
        }
    }
    return attempted;
}

} // namespace cv
