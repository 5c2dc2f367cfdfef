#include "core/uConfig.h"

namespace cv {

std::atomic<bool> PreferIPv6{false};
std::atomic<bool> CancelRequested{false};

TConfig& Config() {
    static TConfig config;
    return config;
}

} // namespace cv
