// The operating system's number for the calling thread, as the log names threads. Any thread.
#pragma once

#include <cstdint>

namespace cv {

std::uint64_t CurrentThreadId();

} // namespace cv
