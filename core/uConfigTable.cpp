#include "core/uConfigTable.h"

#include <array>

namespace cv {
namespace {

template <auto Member> constexpr auto RootField() {
    return +[](TConfig & config) -> auto& {
        return config.*Member;
    };
}

template <auto Member> constexpr auto DocstoreField() {
    return +[](TConfig & config) -> auto& {
        return config.docstore.*Member;
    };
}

constexpr const char* Root = "";
constexpr const char* Docstore = "DOCSTORE";
constexpr bool Logged = true;
constexpr bool Silent = false;

const std::array Rows{
    TSettingRow{Root, "automaticupdate", RootField<&TConfig::automaticupdate>(), Logged, TSaveRule::Always},
    TSettingRow{Root, "updatecheckinterval", RootField<&TConfig::updatecheckinterval>(), Logged,
                TSaveRule::Always},
    TSettingRow{Root, "retryinterval", RootField<&TConfig::retryinterval>(), Logged, TSaveRule::Always},
    TSettingRow{Root, "updateserverurl", RootField<&TConfig::updateserverurl>(), Logged, TSaveRule::Always},
    TSettingRow{Root, "updateuseproxy", RootField<&TConfig::updateuseproxy>(), Logged, TSaveRule::Always},
    TSettingRow{Root, "updateproxyurl", RootField<&TConfig::updateproxyurl>(), Logged, TSaveRule::Always},
    TSettingRow{Root, "updateproxyport", RootField<&TConfig::updateproxyport>(), Logged, TSaveRule::Always},
    TSettingRow{Root, "updateuseproxyauth", RootField<&TConfig::updateuseproxyauth>(), Logged,
                TSaveRule::Always},
    TSettingRow{Root, "updateproxyusername", RootField<&TConfig::updateproxyusername>(), Logged,
                TSaveRule::Always},
    TSettingRow{Root, "updateproxypassword", RootField<&TConfig::updateproxypassword>(), Logged,
                TSaveRule::Always},
    TSettingRow{Root, "loglevel", RootField<&TConfig::loglevel>(), Logged, TSaveRule::Always},
    TSettingRow{Root, "logforceflush", RootField<&TConfig::logforceflush>(), Logged, TSaveRule::Always},
    TSettingRow{Root, "lastupdatecheck", RootField<&TConfig::lastupdatecheck>(), Logged, TSaveRule::Always},
    TSettingRow{Root, "productname", RootField<&TConfig::productname>(), Logged, TSaveRule::Always},
    TSettingRow{Root, "uinteract", RootField<&TConfig::uinteract>(), Logged, TSaveRule::Always},
    TSettingRow{Root, "testmode", RootField<&TConfig::testmode>(), Silent, TSaveRule::Never},
    TSettingRow{Root, "productversion", RootField<&TConfig::productversion>(), Silent, TSaveRule::Never},
    // Set by an administrator for a private server; the settings page never offers it.
    TSettingRow{Root, "insecuretls", RootField<&TConfig::insecuretls>(), Silent, TSaveRule::Never},
    TSettingRow{Docstore, "server", DocstoreField<&TDocstoreConfig::server>(), Silent,
                TSaveRule::WithDocstoreUser},
    TSettingRow{Docstore, "username", DocstoreField<&TDocstoreConfig::username>(), Silent,
                TSaveRule::WithDocstoreUser},
    TSettingRow{Docstore, "password", DocstoreField<&TDocstoreConfig::password>(), Silent,
                TSaveRule::WithDocstoreUser},
    TSettingRow{Docstore, "driveletter", DocstoreField<&TDocstoreConfig::driveletter>(), Silent,
                TSaveRule::WithDocstoreUser},
    TSettingRow{Docstore, "startup", DocstoreField<&TDocstoreConfig::startup>(), Silent,
                TSaveRule::WithDocstoreUser},
    TSettingRow{Docstore, "connected", DocstoreField<&TDocstoreConfig::connected>(), Silent,
                TSaveRule::WithDocstoreUser},
    TSettingRow{Root, "msilog", RootField<&TConfig::msilog>(), Silent, TSaveRule::Always},
    // Written only at Quit, with the Docstore user of the run.
    TSettingRow{Root, "savedusername", RootField<&TConfig::savedusername>(), Silent, TSaveRule::Never},
};

} // namespace

std::span<const TSettingRow> SettingsTable() {
    return Rows;
}

const TConfig& ValuesWhenMissing() {
    static const TConfig values = [] {
        TConfig config;
        config.productname = "CVUpdater";
        return config;
    }();
    return values;
}

} // namespace cv
