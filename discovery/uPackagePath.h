// Where a downloaded package is stored: the last segment of its address, percent-decoded, inside the
// download folder. Pure functions; any thread.
#pragma once

#include <string>

namespace cv {

struct TPackageFileName {
    std::string Name;  // the file name inside the download folder; empty when there is none
    std::string Error; // why there is none; empty otherwise
};

// The text after the last "/" of the percent-decoded url, or the whole decoded url without "/". A
// name that is empty, "." or "..", or holds a "\" or a NUL byte cannot stay inside the download
// folder and is refused with an error text.
TPackageFileName PackageFileName(const std::string& url);

// Percent-decoding of the whole text ("%20" gives a blank; "+" stays).
std::string PercentDecode(const std::string& text);

} // namespace cv
