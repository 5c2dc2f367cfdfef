// The settings store: typed access to the per-user tree "Software\Calvarin\UPDATER\" + section in
// HKEY_CURRENT_USER. Holds no state; every operation opens its key, acts and closes it again, so
// every read sees what another thread or program wrote last. Any thread.
//
// Values named "password" or "updateproxypassword" (any letter case) are kept scrambled; a key that
// holds scrambled passwords carries "crypted" = "1337".
//
// Errors: a key that cannot be opened where a read or write needs it makes the fatal stop
// ("Sorry, can't open the registry. Maybe I have no rights to open it ? " + number) and then throws
// EFatalStop, so nothing goes on when the stop returns. A string read of a value of another kind, and
// a write the store refuses, throw ERegistryError to the caller.
#pragma once

#include "core/uDateTime.h"

#include <cstdint>
#include <stdexcept>
#include <string>

namespace cv {

// The settings root below HKEY_CURRENT_USER, without trailing separator.
inline constexpr const char* UpdaterRootKey = "Software\\Calvarin\\UPDATER";

// Thrown after the fatal stop returned (only a test's stop returns).
class EFatalStop : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TUReg {
public:
    // Read-only opening: false when the section or the subkey does not exist.
    bool KeyExists(const std::string& section, const std::string& subkey);
    // Read-only opening: a value of any kind counts.
    bool ValueExists(const std::string& section, const std::string& name);
    // Read-only opening: -1 for a missing key or value or a value that is no REG_DWORD.
    std::int32_t ReadInteger(const std::string& section, const std::string& name);
    // The remaining operations open with create. Reads: false, 1 January 1970 and the empty text for
    // a missing value; false and 1 January 1970 for a value of another kind too.
    bool ReadBool(const std::string& section, const std::string& name);
    TDateTime ReadDateTime(const std::string& section, const std::string& name);
    // Password values come back unscrambled; a key without marker has the read password converted
    // first. Throws ERegistryError for a value that is not a string.
    std::string ReadString(const std::string& section, const std::string& name);

    void WriteInteger(const std::string& section, const std::string& name, std::int32_t value);
    void WriteBool(const std::string& section, const std::string& name, bool value);
    void WriteDateTime(const std::string& section, const std::string& name, TDateTime value);
    // Non-empty password values are written scrambled, after the marker.
    void WriteString(const std::string& section, const std::string& name, const std::string& value);

    // Deletes the subkey with everything below it; an absent subkey is no error.
    void DeleteKey(const std::string& section, const std::string& subkey);

    // The full registry path of a section.
    static std::string SectionPath(const std::string& section);
    // True for "password" and "updateproxypassword" in any letter case.
    static bool IsPasswordName(const std::string& name);
};

// The reversible scrambling of stored passwords, shared with the mail connector set-up: RC4 keyed
// with the SHA-1 digest of a fixed passphrase, then Base64. Any thread.
// text must not be empty; the result is Base64 with padding and without line breaks.
std::string ScramblePassword(const std::string& text);
// The empty text gives the empty text; so does Base64 that decodes to no bytes.
std::string UnscramblePassword(const std::string& scrambled);

} // namespace cv
