// Value types and data as reg.exe reads them from its command line and prints them.
#pragma once

#include "platform/IRegistry.h"

#include <optional>
#include <stdexcept>
#include <string>

namespace cv::reg {

// Bad /d data for the chosen type; the message is shown after "ERROR: ".
class EBadData : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// "REG_SZ" and the other types cvreg can add (any letter case); nothing for others.
std::optional<TRegType> ParseTypeName(const std::string& name);
// "REG_SZ", ..., also for types cvreg cannot add ("REG_QWORD", "REG_NONE").
std::string TypeName(TRegType type);

// /d DATA: REG_DWORD decimal or 0x hex; REG_BINARY hex digits; REG_MULTI_SZ strings separated by the
// two characters "\0"; the text types take the text as it is.
TRegValue ParseValueData(TRegType type, const std::string& data);
// The data column of query: 0x and lower-case hex for REG_DWORD, upper-case hex digits for binary
// data, the strings of REG_MULTI_SZ joined by "\0", texts as they are.
std::string FormatValueData(const TRegValue& value);

} // namespace cv::reg
