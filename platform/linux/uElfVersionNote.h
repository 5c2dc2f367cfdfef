// The file version our executables carry: an ELF note named "Calvarin", type 1, whose description
// is four 16-bit parts (major, minor, release, build) in the file's byte order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace cv {

struct TFileVersion {
    std::uint16_t Major = 0;
    std::uint16_t Minor = 0;
    std::uint16_t Release = 0;
    std::uint16_t Build = 0;
};

// Any thread. Nothing for a file that cannot be opened, is no ELF file or carries no such note.
std::optional<TFileVersion> ReadElfVersionNote(const std::string& path);

} // namespace cv
