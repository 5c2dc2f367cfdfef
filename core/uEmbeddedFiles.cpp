/*
 * Reads and writes the directory of files appended to an executable. FindEmbeddedMarkers scans the
 * file in overlapping blocks for the marker, and Open follows each marker's offset through
 * ReadDirectory, keeping the first directory that fits the file. Read then fetches one entry's
 * bytes by reopening the file. EmbedFiles works on the whole file in memory: it cuts off an
 * earlier payload, appends contents, entries and terminator, patches the offset field and replaces
 * the file through a temporary copy.
 */
#include "core/uEmbeddedFiles.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace cv {

namespace {

// Limits for a directory read from an untrusted file; 24 is the size of the three 64-bit fields
// before an entry's name.
constexpr std::size_t MaxEntries = 4096;
constexpr std::size_t EntryHeaderSize = 24;

// Byte 0 is the least significant; bytes must hold at least 8 bytes.
std::uint64_t ReadLE64(std::string_view bytes) {
    std::uint64_t value = 0;
    for (std::size_t i = 8; i-- > 0;)
        value = (value << 8) | static_cast<std::uint8_t>(bytes[i]);
    return value;
}

// out must already hold at + 8 bytes; nothing is appended here.
void WriteLE64(std::string& out, std::size_t at, std::uint64_t value) {
    for (std::size_t i = 0; i < 8; ++i)
        out[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
}

std::optional<std::string> ReadAt(std::ifstream& file, std::uint64_t offset, std::uint64_t size) {
    std::string buffer(size, '\0');
    // An earlier short read leaves fail set, which would make seekg and read fail, so clearing
    // first lets one stream serve many reads.
    file.clear();
    file.seekg(static_cast<std::streamoff>(offset));
    if (!file.read(buffer.data(), static_cast<std::streamsize>(size)))
        return std::nullopt;
    return buffer;
}

std::string ReadWholeFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::runtime_error("cannot open " + path);
    std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (file.bad())
        throw std::runtime_error("cannot read " + path);
    return bytes;
}

std::vector<TMarkerHit> FindMarkersIn(std::string_view bytes) {
    const std::string marker = EmbeddedMarker();
    std::vector<TMarkerHit> hits;
    // Each search starts one byte after the last hit, so overlapping occurrences are all found.
    for (std::size_t at = bytes.find(marker); at != std::string_view::npos; at = bytes.find(marker, at + 1)) {
        TMarkerHit hit;
        hit.Position = at;
        // A hit without 8 bytes after the marker keeps Value 0, which Open skips.
        if (bytes.size() - at >= EmbeddedMarkerLength + 8)
            hit.Value = ReadLE64(bytes.substr(at + EmbeddedMarkerLength, 8));
        hits.push_back(hit);
    }
    return hits;
}

// Walks the directory starting at first; nothing when it does not fit a file of fileSize bytes.
std::optional<std::vector<TEmbeddedFile>> ReadDirectory(std::ifstream& file, std::uint64_t fileSize,
                                                        std::uint64_t first) {
    std::vector<TEmbeddedFile> files;
    std::uint64_t entry = first;
    while (true) {
        // Every offset comes from the file itself, so each is checked against fileSize before any
        // read uses it.
        if (entry > fileSize || fileSize - entry < 8)
            return std::nullopt;
        const auto nextBytes = ReadAt(file, entry, 8);
        if (!nextBytes)
            return std::nullopt;
        const std::uint64_t next = ReadLE64(*nextBytes);
        // The terminator is just this zero field; an entry's other fields are read only when next
        // is non-zero.
        if (next == 0)
            return files;
        // Each entry must move forward and leave room for the following one's next-entry field.
        if (files.size() >= MaxEntries || next < entry + EntryHeaderSize || next > fileSize ||
            fileSize - next < 8 || next - entry > 64 * 1024)
            return std::nullopt;
        // The caps of 64 KiB per entry and 4096 entries bound what a damaged file can make this
        // allocate.
        const auto header = ReadAt(file, entry, next - entry);
        if (!header)
            return std::nullopt;
        TEmbeddedFile item;
        item.Offset = ReadLE64(std::string_view(*header).substr(8, 8));
        item.Size = ReadLE64(std::string_view(*header).substr(16, 8));
        if (item.Offset > fileSize || fileSize - item.Offset < item.Size)
            return std::nullopt;
        // The name is everything after the 24-byte header up to the next entry with trailing
        // blanks removed; an all-blank name becomes empty.
        std::string name = header->substr(EntryHeaderSize);
        const auto end = name.find_last_not_of(' ');
        name.erase(end == std::string::npos ? 0 : end + 1);
        item.Name = std::move(name);
        files.push_back(std::move(item));
        entry = next;
    }
}

} // namespace

std::string EmbeddedMarker() {
    std::string marker = "6637DB2E-62E1-4A60-";
    marker += "AC19-C23867046A89";
    return marker;
}

std::vector<TMarkerHit> FindEmbeddedMarkers(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::runtime_error("cannot open " + path);
    const std::string marker = EmbeddedMarker();
    // Read in blocks that overlap by the marker and its offset field, so a hit on a block border
    // is still seen whole.
    constexpr std::size_t BlockSize = 1 << 20;
    // 36 + 8 - 1 = 43 bytes are kept, so a marker starting in the kept tail is seen whole with its
    // field in the next window.
    const std::size_t overlap = EmbeddedMarkerLength + 8 - 1;
    std::vector<TMarkerHit> hits;
    std::string window;
    std::uint64_t windowStart = 0;
    std::string block(BlockSize, '\0');
    while (true) {
        file.read(block.data(), static_cast<std::streamsize>(block.size()));
        const auto got = static_cast<std::size_t>(file.gcount());
        if (file.bad())
            throw std::runtime_error("cannot read " + path);
        window.append(block, 0, got);
        // A short read means end of file; a file that is an exact multiple of the block size ends
        // on one more read of 0 bytes.
        const bool atEnd = got < block.size();
        for (const TMarkerHit& hit : FindMarkersIn(window)) {
            // A hit too close to the window's end is found again, whole, in the next window.
            if (!atEnd && window.size() - hit.Position < EmbeddedMarkerLength + 8)
                continue;
            hits.push_back({windowStart + hit.Position, hit.Value});
        }
        if (atEnd)
            break;
        const std::size_t keep = std::min(window.size(), overlap);
        // For example after the first full block the window is 1,048,576 bytes, 43 are kept and
        // windowStart becomes 1,048,533.
        windowStart += window.size() - keep;
        window.erase(0, window.size() - keep);
    }
    // A hit that lay within the overlap of two windows is reported once.
    std::sort(hits.begin(), hits.end(),
              [](const TMarkerHit& a, const TMarkerHit& b) { return a.Position < b.Position; });
    hits.erase(std::unique(hits.begin(), hits.end(),
                           [](const TMarkerHit& a, const TMarkerHit& b) { return a.Position == b.Position; }),
               hits.end());
    return hits;
}

TEmbeddedFiles TEmbeddedFiles::Open(const std::string& path) {
    TEmbeddedFiles result;
    result.FPath = path;
    std::vector<TMarkerHit> hits;
    try {
        hits = FindEmbeddedMarkers(path);
    } catch (const std::exception&) {
        return result;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return result;
    file.seekg(0, std::ios::end);
    const auto size = static_cast<std::uint64_t>(file.tellg());
    for (const TMarkerHit& hit : hits) {
        // Hits are in position order; the first whose offset leads to a directory that fits the
        // file wins, and later hits are not tried.
        if (hit.Value == 0)
            continue;
        if (auto files = ReadDirectory(file, size, hit.Value)) {
            result.FFiles = std::move(*files);
            break;
        }
    }
    return result;
}

std::optional<std::string> TEmbeddedFiles::Read(std::string_view name) const {
    // With duplicate names the first entry wins.
    const auto it = std::find_if(FFiles.begin(), FFiles.end(),
                                 [&](const TEmbeddedFile& file) { return file.Name == name; });
    if (it == FFiles.end())
        return std::nullopt;
    // The file is reopened for each read, so no stream is held between calls and the bytes are
    // those on disk at that moment.
    std::ifstream file(FPath, std::ios::binary);
    if (!file)
        return std::nullopt;
    return ReadAt(file, it->Offset, it->Size);
}

void EmbedFiles(const std::string& path, const std::vector<TEmbeddedInput>& files) {
    std::string bytes = ReadWholeFile(path);
    const std::vector<TMarkerHit> hits = FindMarkersIn(bytes);
    if (hits.empty())
        throw std::runtime_error("marker not found in " + path);
    if (hits.size() > 1)
        throw std::runtime_error("marker found more than once in " + path);
    // field is the offset of the 8-byte directory offset that follows the marker.
    const std::size_t field = hits.front().Position + EmbeddedMarkerLength;
    if (bytes.size() - hits.front().Position < EmbeddedMarkerLength + 8)
        throw std::runtime_error("marker without offset field in " + path);

    // A second run (the executable was not relinked) first drops what the first one appended:
    // the executable's own content ends where the first embedded file begins.
    if (const std::uint64_t previous = hits.front().Value; previous != 0) {
        // The earliest file offset listed by the old directory, or the directory start when it
        // lists none, is where the executable's own bytes end.
        std::uint64_t contentEnd = previous;
        std::uint64_t entry = previous;
        // The walk stops at the terminator, at an entry that does not fit, at a next offset that
        // does not move forward, or after MaxEntries.
        for (std::size_t n = 0; n < MaxEntries && entry + 8 <= bytes.size(); ++n) {
            const std::uint64_t next = ReadLE64(std::string_view(bytes).substr(entry, 8));
            if (next == 0 || entry + EntryHeaderSize > bytes.size())
                break;
            contentEnd = std::min(contentEnd, ReadLE64(std::string_view(bytes).substr(entry + 8, 8)));
            if (next <= entry)
                break;
            entry = next;
        }
        // Truncation never reaches back into the marker's field, and an offset beyond the file is
        // ignored.
        if (contentEnd > field + 8 && contentEnd <= bytes.size())
            bytes.resize(contentEnd);
        WriteLE64(bytes, field, 0);
    }

    std::vector<std::uint64_t> offsets;
    for (const TEmbeddedInput& input : files) {
        // Names of up to 256 - 24 = 232 bytes fit.
        if (input.Name.size() > EmbeddedEntrySize - EntryHeaderSize)
            throw std::runtime_error("name too long for a directory entry: " + input.Name);
        // Contents are placed back to back after the executable's bytes, each offset recorded
        // before its content is appended.
        offsets.push_back(bytes.size());
        bytes += input.Content;
    }
    const std::uint64_t first = bytes.size();
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::size_t at = bytes.size();
        bytes.append(EmbeddedEntrySize, ' ');
        // Each entry points to the next one 256 bytes on; the last one points at the 8 zero bytes
        // appended after the loop, which end the directory.
        WriteLE64(bytes, at, at + EmbeddedEntrySize);
        WriteLE64(bytes, at + 8, offsets[i]);
        WriteLE64(bytes, at + 16, files[i].Content.size());
        bytes.replace(at + EntryHeaderSize, files[i].Name.size(), files[i].Name);
    }
    bytes.append(8, '\0');
    // Example: files of 10 and 20 bytes after 1000 bytes of content land at 1000 and 1010, entries
    // at 1030 and 1286, terminator at 1542, and the field holds 1030 in a 1550-byte file; with no
    // files the field is 0.
    WriteLE64(bytes, field, files.empty() ? 0 : first);

    namespace fs = std::filesystem;
    const fs::path target(path);
    const fs::path temporary = target.string() + ".embed-tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out || !out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())) || !out.flush())
            throw std::runtime_error("cannot write " + temporary.string());
    }
    std::error_code permissionError;
    std::error_code renameError;
    // The copy takes the target's permission bits before the rename, so an executable stays
    // executable.
    fs::permissions(temporary, fs::status(target).permissions(), permissionError);
    if (!permissionError)
        fs::rename(temporary, target, renameError);
    // On either failure the temporary file is removed and the original is left in place.
    if (permissionError || renameError) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw std::runtime_error("cannot replace " + path);
    }
}

} // namespace cv
