/*
 * Formats the version note of the program's own file, reached through /proc/self/exe, as four
 * dotted decimal parts.
 */
#include "platform/uProgramVersion.h"

#include "platform/linux/uElfVersionNote.h"

namespace cv {

std::string RunningProgramVersion() {
    const std::optional<TFileVersion> version = ReadElfVersionNote("/proc/self/exe");
    if (!version)
        return "0.0.0.0";
    return std::to_string(version->Major) + "." + std::to_string(version->Minor) + "." +
           std::to_string(version->Release) + "." + std::to_string(version->Build);
}

} // namespace cv
