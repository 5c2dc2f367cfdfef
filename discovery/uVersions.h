// Ordering of version texts: package versions of the update description document ("6.20.0",
// "2.1.0 beta", "6.22.0 RC2"), installed Windows Installer versions and four-part file versions.
// Pure functions; any thread.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace cv {

using TStrArray = std::vector<std::string>;

// Callers compare the numbers directly, so the values are fixed.
enum class VersionOrder : std::uint8_t { Equal = 0, FirstNewer = 1, SecondNewer = 2 };

// A part of a version text that had to be compared is no signed 32-bit integer. The message names
// the offending text.
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Rewrites pre-release words and letters into negative dotted parts: "1.0 beta" gives "1.0.-25",
// "6.22.0 RC2" gives "6.22.0.-18", "1.0B" gives "1.0.-45". Each rewrite touches the first occurrence
// only, found without regard to case.
std::string NormalizeVersion(const std::string& text);

// The parts of text between occurrences of delimiter; k delimiters give k + 1 parts, empty parts
// included, and the empty text gives one empty part. An empty delimiter gives the whole text.
TStrArray SplitText(std::string_view delimiter, const std::string& text);

// Orders two version texts. Throws EConvertError when a part it reaches is no integer.
VersionOrder CompareVersions(const std::string& first, const std::string& second);

// A decimal integer with optional sign after optional leading blanks and nothing after the digits,
// fitting a signed 32-bit integer. Throws EConvertError naming the text otherwise.
std::int32_t StrToInt32(const std::string& text);

} // namespace cv
