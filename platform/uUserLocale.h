// The user's regional settings as far as the updater formats numbers. Any thread.
#pragma once

#include <string>

namespace cv {

// The decimal separator of the user's locale (LC_ALL, then LC_NUMERIC, then LANG); "." when the
// locale is not set or not available on this machine. Read once per run.
std::string UserDecimalSeparator();

} // namespace cv
