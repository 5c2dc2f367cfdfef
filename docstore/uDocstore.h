// The Docstore as a network drive: its network path from the update server's address, whether this
// system can map it, the credentials prompt of the Docstore, and the restore at start-up. The drive
// operations themselves are the NetDrives service. UI thread.
#pragma once

#include <string>

namespace cv {

class INetDrives;

// "\\" + host + "@ssl\docstore" for an https address (scheme compared without regard to case),
// "\\" + host + "\docstore" for any other; port, user, path and query are dropped. False, with text
// unchanged, when the address does not split.
bool GetDocstoreURLfromServerURL(std::string& text);

// The key of the credentials cached for the update server: scheme + "://" + host name of address,
// empty when it does not split.
std::string DocstoreServerKey(const std::string& address);

// The operating system can map the Docstore: major version above 6, or 6 with a 64-bit system or the
// web-folder components of start-up.
bool DocstoreUsable();

// The Docstore's credentials prompt, user name prefilled with userName. On OK the answers come back
// (and with "Remember my password" are stored as the Docstore's and serverKey's credentials); false on
// Cancel.
bool AskForCredentials(std::string& userName, std::string& password, const std::string& serverKey);

// Start-up: maps the Docstore again when the user asked for that, asking for credentials when none
// are known; every outcome is a log line, a failed mapping also a message box.
void RestoreDocstoreAtStartup();

INetDrives& NetDrives();

} // namespace cv
