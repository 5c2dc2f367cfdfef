#include "platform/uThreadId.h"

#include <unistd.h>

namespace cv {

// The kernel's thread id, the number ps -L and /proc/<pid>/task show.
std::uint64_t CurrentThreadId() {
    return static_cast<std::uint64_t>(gettid());
}

} // namespace cv
