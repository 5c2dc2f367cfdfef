// Splitting a parameter text into arguments by the rules of Windows programs (the C runtime's
// since 2008), so that a package's parameters mean on Linux what they mean for msiexec. Any thread.
#pragma once

#include <string>
#include <vector>

namespace cv {

// Blanks and tabs separate arguments outside double quotes. 2n backslashes before a quote give n
// backslashes and the quote opens or closes a quoted part; 2n+1 give n backslashes and a literal
// quote; other backslashes are literal. Inside a quoted part a doubled quote is a literal quote.
// An unclosed quote runs to the end. "" alone is one empty argument.
std::vector<std::string> SplitCommandLine(const std::string& text);

} // namespace cv
