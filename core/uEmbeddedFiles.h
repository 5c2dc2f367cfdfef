// Files carried inside an executable: appended after its content, followed by a directory, and
// found through a marker compiled into the executable. The marker is followed by 8 bytes holding the
// file offset of the directory's first entry (little-endian; 0 when nothing is appended). Each entry
// holds, little-endian 64-bit, the offset of the next entry, the offset of the file and its size,
// then the file's name padded with blanks up to the next entry; a next-entry offset of 0 ends the
// directory. Entries are written EmbeddedEntrySize bytes apart and 8 zero bytes end the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cv {

inline constexpr std::size_t EmbeddedMarkerLength = 36;
inline constexpr std::size_t EmbeddedEntrySize = 256;

// The marker text. Built at run time from two halves, so that the whole text appears in an
// executable only where the marker itself is compiled in, never as a second copy that a search for
// it would find first.
std::string EmbeddedMarker();

struct TEmbeddedFile {
    std::string Name;
    std::uint64_t Offset = 0;
    std::uint64_t Size = 0;
};

struct TEmbeddedInput {
    std::string Name;
    std::string Content;
};

class TEmbeddedFiles {
public:
    // Reads the directory of the executable at path. No marker, nothing appended, an unreadable
    // file or a directory that does not fit the file give an empty set: the file is untrusted.
    static TEmbeddedFiles Open(const std::string& path);

    const std::vector<TEmbeddedFile>& Files() const { return FFiles; }
    // The content of the embedded file with exactly this name; nothing when there is none or it
    // cannot be read.
    std::optional<std::string> Read(std::string_view name) const;

private:
    std::string FPath;
    std::vector<TEmbeddedFile> FFiles;
};

// The offsets of every occurrence of the marker in the file at path, and the 8 bytes after each as
// a number. Throws std::runtime_error when the file cannot be read.
struct TMarkerHit {
    std::uint64_t Position = 0;
    std::uint64_t Value = 0;
};
std::vector<TMarkerHit> FindEmbeddedMarkers(const std::string& path);

// Appends files to the executable at path (replacing what an earlier run appended), writes the
// directory and patches the offset after the marker. The file is rewritten through a temporary
// file beside it, so a failure leaves the original. Throws std::runtime_error with the reason when
// the marker is missing or not unique, a name does not fit an entry, or a file cannot be written.
void EmbedFiles(const std::string& path, const std::vector<TEmbeddedInput>& files);

} // namespace cv
