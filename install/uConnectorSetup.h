// The mail connector's account settings, filled in after the connector's package installed: the
// package creates an IMAP account in a named mail profile when its installer properties ask for it,
// and the connector then finds the server, the user name and the password the updater uses, so the
// user need not type them again. UI thread.
#pragma once

#include <string>

namespace cv {

// The connector's settings key below HKEY_CURRENT_USER; the profile name follows.
inline constexpr const char* ConnectorRootKey = "Software\\Calvarin\\cvdesk\\";

// True when the installer properties contain CVCREATEIMAPACCOUNT="true" (letter case ignored).
bool GetCreateImap(const std::string& params);

// The value of the installer property CVPROFILENAME (name compared case-sensitively) as the installer
// reads it: a quoted value between its quotes, blanks included; an unquoted one up to the next blank.
// Empty when the property is absent or has no value.
std::string GetProfileName(const std::string& params);

// Writes the connector's settings for profile in one transaction: the fixed defaults, the server
// for all three addresses, the user name and the password as the store keeps it (scrambled). False,
// with an ERROR line, when the key cannot be created or a value cannot be written.
bool SetCVbridgeCredentials(const std::string& profile, const std::string& userName,
                            const std::string& password, const std::string& server);

// The set-up after a verified installation of the connector with these installer properties: the
// server from the update server's address, the credentials cached for it (read as stored, not
// unscrambled). Each reason to skip is a DEBUG line. Registry errors while reading propagate.
void SetUpConnectorProfile(const std::string& installParams);

} // namespace cv
