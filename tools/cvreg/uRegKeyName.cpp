/*
 * Turns reg.exe-style key names into a hive and a path, and builds names back from them.
 * ParseKeyName splits the text with SplitKeyPath, matches the first component against the Roots
 * table by its short or long name, ignoring case, and joins the rest. LongRootName, FullKeyName
 * and SubKey use the same table in the other direction.
 */
#include "tools/cvreg/uRegKeyName.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace cv::reg {

namespace {

struct TRoot {
    const char* Short;
    const char* Long;
    THive Hive;
};

constexpr TRoot Roots[] = {
    {"HKCU", "HKEY_CURRENT_USER", THive::CurrentUser},
    {"HKLM", "HKEY_LOCAL_MACHINE", THive::LocalMachine},
    {"HKCR", "HKEY_CLASSES_ROOT", THive::ClassesRoot},
    {"HKU", "HKEY_USERS", THive::Users},
};

// The strings are equal only when both end together. "HKU" against "HKEY_USERS" stops after three
// characters with b not yet at its end, so the result is false.
bool EqualsNoCase(const std::string& a, const char* b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return i == a.size() && !b[i];
}

} // namespace

std::optional<TRegKeyName> ParseKeyName(const std::string& text) {
    const std::vector<std::string> parts = SplitKeyPath(text);
    // A leading backslash would make the root look like a path component.
    if (parts.empty() || text.front() == '\\')
        return std::nullopt;
    for (const TRoot& root : Roots) {
        if (!EqualsNoCase(parts.front(), root.Short) && !EqualsNoCase(parts.front(), root.Long))
            continue;
        TRegKeyName key{root.Hive, {}};
        // Components after the root are joined with single backslashes, so {"HKCU","Software","X"}
        // gives Path "Software\X". A root alone gives an empty Path.
        for (std::size_t i = 1; i < parts.size(); ++i)
            key.Path += (i > 1 ? "\\" : "") + parts[i];
        return key;
    }
    return std::nullopt;
}

std::string LongRootName(THive hive) {
    for (const TRoot& root : Roots)
        if (root.Hive == hive)
            return root.Long;
    return "HKEY_UNKNOWN";
}

std::string FullKeyName(const TRegKeyName& key) {
    return key.Path.empty() ? LongRootName(key.Hive) : LongRootName(key.Hive) + "\\" + key.Path;
}

TRegKeyName SubKey(const TRegKeyName& key, const std::string& name) {
    return {key.Hive, key.Path.empty() ? name : key.Path + "\\" + name};
}

} // namespace cv::reg
