// The choice between IPv4 and IPv6 for HTTP transfers, from the address families of the update
// server's host name (asked through Services().AddressProbe).
#pragma once

#include <string>

namespace cv {

// Any thread; blocks while the host name is resolved. True means: connect over IPv6. Every answer
// and failure is logged; anything unexpected falls back to IPv4.
bool GetIPVersionFromHost(const std::string& url);

} // namespace cv
