// Deleting files by pattern, and dropping what earlier checks downloaded. Any thread; errors are
// reported in the result, never thrown.
#pragma once

#include <string>

namespace cv {

// Deletes what the pattern names: a path, or a folder followed by a name pattern in which "*" and
// "?" are wildcards; "*.*" matches every entry (files and sub-folders), as the Windows shell does.
// The folder itself stays. True when everything matched was deleted (an empty match is success).
bool DeleteFiles(const std::string& pattern);

// Deletes the cached update description document and everything in the download folder: what was
// fetched for one user must not be offered to another. True when everything is gone.
bool DiscardCachedDownloads();

} // namespace cv
