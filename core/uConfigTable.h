// The settings of the configuration as one table: where each is stored, which field holds it, what a
// load puts in place when it is missing, and how the load and the save treat it. LoadConfig and
// SaveConfig walk the rows in order, which is the order of their log lines and of the writes.
#pragma once

#include "core/uConfig.h"

#include <cstdint>
#include <span>
#include <string>
#include <variant>

namespace cv {

// A setting's field in a configuration value, by the kind the store reads and writes it as.
template <typename T> using TConfigAccessor = T& (*)(TConfig&);
using TConfigField =
    std::variant<TConfigAccessor<bool>, TConfigAccessor<std::uint8_t>, TConfigAccessor<std::int32_t>,
                 TConfigAccessor<std::string>, TConfigAccessor<TDateTime>>;

enum class TSaveRule : std::uint8_t {
    Always,
    Never,
    // Only where the system has a Docstore tab (major version above 5) and a Docstore user is set.
    WithDocstoreUser,
};

struct TSettingRow {
    const char* Section; // "" for the settings root
    const char* Name;
    TConfigField Field;
    // A missing value is reported with a WARNING, and the load then saves the configuration.
    bool LogWhenMissing;
    TSaveRule Save;
};

// Any thread: the table never changes.
std::span<const TSettingRow> SettingsTable();
// What a load puts in place of a value the store does not hold.
const TConfig& ValuesWhenMissing();

} // namespace cv
