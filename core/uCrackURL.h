// The URL splitter used wherever a URL must be taken apart (the download worker, the address-family
// probe, the mail connector set-up, the Docstore drive).
#pragma once

#include <map>
#include <string>

namespace cv {

// The six components by name: "scheme" (without "://"), "hostname", "username", "password",
// "urlpath" (beginning with "/") and "extrainfo" (query and fragment with their leading "?" and
// "#"), each with its percent-escapes decoded. The port is not among them.
using TURLComponents = std::map<std::string, std::string>;

// Any thread. True with all six components when url carries a scheme and a host; false with an
// empty list otherwise (a string without a scheme does not split) and when a component is longer
// than it may be (scheme 32, host name 256, user name and password 128, path and extra 2048).
bool CrackURL(const std::string& url, TURLComponents& components);

} // namespace cv
