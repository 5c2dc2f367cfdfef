// Ordering of version texts: package versions of the update description document ("6.20.0",
// "2.1.0 beta", "6.22.0 RC2"), installed Windows Installer versions and four-part file versions.
// Pure functions; any thread.
#pragma once

#include "discovery/uConvert.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cv {

using TStrArray = std::vector<std::string>;

// Callers compare the numbers directly, so the values are fixed.
enum class VersionOrder : std::uint8_t { Equal = 0, FirstNewer = 1, SecondNewer = 2 };

// Rewrites pre-release words and letters into negative dotted parts: "1.0 beta" gives "1.0.-25",
// "6.22.0 RC2" gives "6.22.0.-18", "1.0B" gives "1.0.-45". Each rewrite touches the first occurrence
// only, found without regard to case.
std::string NormalizeVersion(const std::string& text);

// The parts of text between occurrences of delimiter; k delimiters give k + 1 parts, empty parts
// included, and the empty text gives one empty part. An empty delimiter gives the whole text.
TStrArray SplitText(std::string_view delimiter, const std::string& text);

// Orders two version texts. Throws EConvertError when a part it reaches is no signed 32-bit integer.
VersionOrder CompareVersions(const std::string& first, const std::string& second);

} // namespace cv
