// The four-part file version of a file ("major.minor.release.build"), as the start-up banner, the
// about box and the web-folder check show it.
#pragma once

#include <optional>
#include <string>

namespace cv {

// Any thread. Nothing for a file that carries no version or cannot be read; callers show
// UnknownFileVersion then.
std::optional<std::string> GetFileVersionText(const std::string& path);

// A version text without its last part ("1.2.3.45" becomes "1.2.3"): the about box's version line.
// A text without a "." stays as it is.
std::string VersionWithoutBuild(const std::string& version);

inline constexpr const char* UnknownFileVersion = "0.0.0.0";

} // namespace cv
