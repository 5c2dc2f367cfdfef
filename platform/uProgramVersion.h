// The four-part version the running program carries in its file, for --version. Any thread.
#pragma once

#include <string>

namespace cv {

// "major.minor.release.build"; "0.0.0.0" when the program's file carries none.
std::string RunningProgramVersion();

} // namespace cv
