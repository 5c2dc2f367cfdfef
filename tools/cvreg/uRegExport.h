// The .reg file format ("Windows Registry Editor Version 5.00") for a key and everything below it.
#pragma once

#include "tools/cvreg/uRegKeyName.h"

#include <stdexcept>
#include <string>

namespace cv::reg {

// The whole file text for an existing key, with CR LF line ends, in a form ImportRegFile reads back.
// Texts of REG_SZ values are written quoted as they are stored (8-bit), or as hex(1) when they hold a
// line break or a NUL; the UTF-16 forms hex(1), hex(2) and hex(7) read stored text as UTF-8 and fall
// back to Latin-1 where it is not (such bytes come back as UTF-8).
// Throws ERegExportError when a key or value name holds a line break: the format has no way to write
// one, and a file that import cannot read is worse than none.
std::string ExportRegFile(IRegistry& registry, const TRegKeyName& key);

class ERegExportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace cv::reg
