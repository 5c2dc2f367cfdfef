// Text-to-number conversions with the strict rules the document values and version parts need.
// Pure functions; any thread.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace cv {

// A text that had to be a number is none. The message names the offending text.
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A decimal integer with optional sign after optional leading blanks and nothing after the digits,
// fitting a signed 32-bit integer. Throws EConvertError naming the text otherwise.
std::int32_t StrToInt32(const std::string& text);

// A finite decimal number ("5", "-1.5", "2e3"; "." as decimal separator) with optional blanks
// around it. Throws EConvertError naming the text otherwise.
double StrToFloat(const std::string& text);

} // namespace cv
