// Reading a .reg file back into the registry, as reg.exe's import does.
#pragma once

#include "platform/IRegistry.h"

#include <stdexcept>
#include <string>

namespace cv::reg {

// The file does not follow the .reg format; the message names the line.
class ERegFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Applies the text of a .reg file: "Windows Registry Editor Version 5.00" or "REGEDIT4" first, then
//   [KEY]         creates the key          [-KEY]       deletes it with everything below
//   "name"=DATA   sets a value (@ is the key's default value)    "name"=-   deletes the value
// with DATA "text" (escaping \ and "), dword:HHHHHHHH, hex:BYTES or hex(TYPE):BYTES (TYPE in hex;
// hex(1), hex(2) and hex(7) hold UTF-16LE text, or 8-bit text in a REGEDIT4 file, with its final NUL
// character). Hex data may go on over lines that end with a backslash; lines starting with ";" are
// comments. The text may be UTF-8 or 8-bit, or UTF-16LE with its byte order mark.
// The whole text is read before anything is written: a line that does not follow the format throws
// ERegFileError and changes nothing. Each hive's changes are one transaction; ERegistryError when
// the registry refuses them.
void ImportRegFile(IRegistry& registry, const std::string& text);

} // namespace cv::reg
