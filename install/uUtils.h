// System operations shared by several parts of the updater. UI thread unless stated otherwise.
#pragma once

#include <string>

namespace cv {

// Deletes what the pattern names: a path, or a folder followed by a name pattern in which "*" and
// "?" are wildcards; "*.*" matches every entry (files and sub-folders), as the Windows shell does.
// The folder itself stays. True when everything matched was deleted (an empty match is success).
bool DeleteFiles(const std::string& pattern);

} // namespace cv
