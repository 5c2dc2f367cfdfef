#include "core/uFileVersion.h"

#include "core/uServices.h"
#include "platform/ISystem.h"

namespace cv {

std::optional<std::string> GetFileVersionText(const std::string& path) {
    const ISystem* system = Services().System;
    return system ? system->FileVersionText(path) : std::nullopt;
}

} // namespace cv
