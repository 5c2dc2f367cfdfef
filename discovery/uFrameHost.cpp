/*
 * One process-wide flag, false at first, that callers set and clear by reference.
 */
#include "discovery/IFrameHost.h"

namespace cv {

bool& ReturnToUpdatesPage() {
    static bool value = false;
    return value;
}

} // namespace cv
