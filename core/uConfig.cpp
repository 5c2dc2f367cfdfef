#include "core/uConfig.h"

#include "core/uConfigTable.h"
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

struct TReadInto {
    TUReg& Reg;
    const TSettingRow& Row;
    TConfig& Target;
    void operator()(TConfigAccessor<bool> f) const { f(Target) = Reg.ReadBool(Row.Section, Row.Name); }
    // Held as the low 8 bits, so a value of another kind (-1) becomes 255.
    void operator()(TConfigAccessor<std::uint8_t> f) const {
        f(Target) = static_cast<std::uint8_t>(Reg.ReadInteger(Row.Section, Row.Name));
    }
    void operator()(TConfigAccessor<std::int32_t> f) const {
        f(Target) = Reg.ReadInteger(Row.Section, Row.Name);
    }
    void operator()(TConfigAccessor<std::string> f) const {
        f(Target) = Reg.ReadString(Row.Section, Row.Name);
    }
    void operator()(TConfigAccessor<TDateTime> f) const {
        f(Target) = Reg.ReadDateTime(Row.Section, Row.Name);
    }
};

struct TWriteFrom {
    TUReg& Reg;
    const TSettingRow& Row;
    TConfig& Source;
    void operator()(TConfigAccessor<bool> f) const { Reg.WriteBool(Row.Section, Row.Name, f(Source)); }
    void operator()(TConfigAccessor<std::uint8_t> f) const {
        Reg.WriteInteger(Row.Section, Row.Name, f(Source));
    }
    void operator()(TConfigAccessor<std::int32_t> f) const {
        Reg.WriteInteger(Row.Section, Row.Name, f(Source));
    }
    void operator()(TConfigAccessor<std::string> f) const {
        Reg.WriteString(Row.Section, Row.Name, f(Source));
    }
    void operator()(TConfigAccessor<TDateTime> f) const {
        Reg.WriteDateTime(Row.Section, Row.Name, f(Source));
    }
};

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
    TConfig missing = ValuesWhenMissing();
    TUReg reg;
    bool defaultUsed = false;
    Logger().Debug("About to load configuration from registry.");
    const auto useFallback = [&](const TSettingRow& row) {
        std::visit([&](auto field) { field(c) = field(missing); }, row.Field);
    };
    for (const TSettingRow& row : SettingsTable()) {
        // A damaged value falls back on its own: the settings after it are still read, so that the
        // save below replaces only what could not be read.
        try {
            if (reg.ValueExists(row.Section, row.Name)) {
                std::visit(TReadInto{reg, row, c}, row.Field);
            } else {
                if (row.LogWhenMissing) {
                    Logger().Warning(std::string("Unable to read setting for \"") + row.Name +
                                     "\", falling back to default.");
                    defaultUsed = true;
                }
                useFallback(row);
            }
        } catch (const EFatalStop&) {
            throw;
        } catch (const EServiceNotSet&) {
            throw;
        } catch (const std::exception& e) {
            Logger().Error(std::string("Error loading configuration: ") + e.what());
            Logger().Error("Falling back to default settings.");
            useFallback(row);
            defaultUsed = true;
        }
        ApplyLogSettings();
    }
    PreferIPv6 = GetIPVersionFromHost(c.updateserverurl);

    c.osmajorversion = RequiredService(Services().System, "System").OSMajorVersion();

    try {
        c.autostart = RequiredService(Services().Autostart, "Autostart").Exists();
    } catch (const EServiceNotSet&) {
        throw;
    } catch (const std::exception& e) {
        Logger().Error(std::string("Unable to read autostart information: ") + e.what());
    }

    if (defaultUsed)
        SaveConfig();
    Logger().Debug("Finished loading configuration from registry.");
}

void SaveConfig() {
    TConfig& c = Config();
    TUReg reg;
    ApplyLogSettings();
    Logger().Debug("About to save configuration to registry.");
    try {
        const bool docstoreSaved = c.osmajorversion > 5 && !c.docstore.username.empty();
        for (const TSettingRow& row : SettingsTable()) {
            if (row.Save == TSaveRule::Always || (row.Save == TSaveRule::WithDocstoreUser && docstoreSaved))
                std::visit(TWriteFrom{reg, row, c}, row.Field);
        }
    } catch (const EFatalStop&) {
        throw;
    } catch (const EServiceNotSet&) {
        throw;
    } catch (const std::exception& e) {
        Logger().Error(std::string("Error saving configuration: ") + e.what());
    }

    IAutostart& autostart = RequiredService(Services().Autostart, "Autostart");
    try {
        if (c.autostart)
            autostart.Set(RequiredService(Services().System, "System").ExecutablePath());
        else if (autostart.Exists())
            autostart.Remove();
    } catch (const EServiceNotSet&) {
        throw;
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
    } catch (const EServiceNotSet&) {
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
    } catch (const EServiceNotSet&) {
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
    } catch (const EServiceNotSet&) {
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
    } catch (const EServiceNotSet&) {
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
    } catch (const EServiceNotSet&) {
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
    IRegistry& registry = RequiredService(Services().Registry, "Registry");
    const std::string path = TUReg::SectionPath(Blacklist);
    try {
        if (!registry.KeyExists(THive::CurrentUser, path))
            return 0;
        return static_cast<int>(registry.EnumValues(THive::CurrentUser, path).size());
    } catch (const ERegistryError&) {
        return 0; // a key that cannot be opened counts as absent
    }
}

int ClearSkipped() {
    IRegistry& registry = RequiredService(Services().Registry, "Registry");
    const std::string path = TUReg::SectionPath(Blacklist);
    std::vector<std::pair<std::string, TRegValue>> values;
    try {
        if (!registry.KeyExists(THive::CurrentUser, path))
            return 0;
        values = registry.EnumValues(THive::CurrentUser, path);
    } catch (const ERegistryError&) {
        return 0;
    }
    int attempted = 0;
    for (const auto& value : values) {
        ++attempted;
        try {
            registry.DeleteValue(THive::CurrentUser, path, value.first);
        } catch (const ERegistryError&) {
            // counted all the same: the caller reports the attempts
        }
    }
    return attempted;
}

} // namespace cv
