// The .reg file format ("Windows Registry Editor Version 5.00") for a key and everything below it.
#pragma once

#include "tools/cvreg/uRegKeyName.h"

#include <string>

namespace cv::reg {

// The whole file text for an existing key, with CR LF line ends. Texts of REG_SZ values are written
// as they are stored (8-bit); the UTF-16 forms of hex(2) and hex(7) read stored text as UTF-8 and
// fall back to Latin-1 where it is not.
std::string ExportRegFile(IRegistry& registry, const TRegKeyName& key);

} // namespace cv::reg
