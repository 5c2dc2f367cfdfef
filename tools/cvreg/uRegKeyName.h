// Key names as reg.exe takes them: a root (short or long name) and a backslash-separated path.
#pragma once

#include "platform/IRegistry.h"

#include <optional>
#include <string>

namespace cv::reg {

struct TRegKeyName {
    THive Hive = THive::CurrentUser;
    std::string Path; // below the root, components joined by single backslashes; empty for the root

    friend bool operator==(const TRegKeyName&, const TRegKeyName&) = default;
};

// "HKCU\\Software\\X", "hkey_local_machine\\..."; nothing for an unknown root.
std::optional<TRegKeyName> ParseKeyName(const std::string& text);
// "HKEY_CURRENT_USER" and so on.
std::string LongRootName(THive hive);
// The long root name followed by the path: "HKEY_CURRENT_USER\\Software\\X".
std::string FullKeyName(const TRegKeyName& key);
TRegKeyName SubKey(const TRegKeyName& key, const std::string& name);

} // namespace cv::reg
