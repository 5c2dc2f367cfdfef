/*
 * Reads a file's version text through the System service and drops a version text's last dotted
 * part.
 */
#include "core/uFileVersion.h"

#include "core/uServices.h"
#include "platform/ISystem.h"

namespace cv {

std::optional<std::string> GetFileVersionText(const std::string& path) {
    const ISystem* system = Services().System;
    // With no System service registered the answer is nothing, as for an unversioned file.
    return system ? system->FileVersionText(path) : std::nullopt;
}

std::string VersionWithoutBuild(const std::string& version) {
    const std::size_t dot = version.rfind('.');
    return dot == std::string::npos ? version : version.substr(0, dot);
}

} // namespace cv
