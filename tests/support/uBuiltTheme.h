// Widget tests that need the real pictures and icons point the theme folder at the one the build
// renders beside the executables.
#pragma once

#include "core/uPaths.h"

#include <string>

namespace cv::test {

inline void UseBuiltTheme() {
    TAppPaths paths = AppPaths();
    paths.ThemeFolder = std::string(CV_BIN_DIR) + "/theme/";
    SetAppPaths(paths);
}

} // namespace cv::test
