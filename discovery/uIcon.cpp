/*
 * Decodes the document's Base64 icon text with OpenSSL and checks that the bytes form an icon file
 * before a TIcon keeps them. DecodeIconText trims the text to the alphabet, pads it for
 * EVP_DecodeBlock and cuts the result back to the bytes its characters carry. TIcon::Load checks
 * the directory header and needs one image entry lying wholly inside the data.
 */
#include "discovery/uIcon.h"

#include <openssl/evp.h>

namespace cv {
namespace {

bool InAlphabet(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// Little-endian: the highest byte is shifted in first. The caller must keep pos + bytes within
// data.
std::uint32_t ReadLE(const std::vector<std::uint8_t>& data, std::size_t pos, int bytes) {
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = value << 8 | data[pos + static_cast<std::size_t>(i)];
    return value;
}

constexpr std::size_t DirectorySize = 6;
constexpr std::size_t EntrySize = 16;

} // namespace

std::vector<std::uint8_t> DecodeIconText(const std::string& text) {
    std::string clean;
    clean.reserve(text.size());
    for (char c : text) {
        if (c == '\r' || c == '\n')
            continue;
        if (!InAlphabet(c))
            break;
        clean.push_back(c);
    }
    // OpenSSL decodes whole groups of four only: pad the last group and drop the pad bytes again. A
    // lone character in the last group carries no whole byte.
    const std::size_t byteCount = clean.size() * 6 / 8;
    if (clean.size() % 4 == 1)
        clean.pop_back();
    clean.append((4 - clean.size() % 4) % 4, '=');
    std::vector<std::uint8_t> bytes(clean.size() / 4 * 3);
    if (!clean.empty() && EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(clean.data()),
                                          static_cast<int>(clean.size())) < 0)
        throw EInvalidIcon("Base64 decoding failed"); // cannot happen: the text holds the alphabet only
    bytes.resize(byteCount);
    return bytes;
}

TIcon TIcon::Load(std::vector<std::uint8_t> bytes) {
    if (bytes.size() < DirectorySize)
        throw EInvalidIcon("Icon data too short (" + std::to_string(bytes.size()) + " bytes)");
    // A reserved field of 0 and a type of 1 mark an icon file.
    if (ReadLE(bytes, 0, 2) != 0 || ReadLE(bytes, 2, 2) != 1)
        throw EInvalidIcon("Data is no icon file");
    const std::size_t count = ReadLE(bytes, 4, 2);
    if (count == 0)
        throw EInvalidIcon("Icon file holds no image");
    // Each directory entry takes 16 bytes after the 6-byte header, so 2 images need at least 38
    // bytes before any image data.
    const std::size_t imagesStart = DirectorySize + count * EntrySize;
    if (imagesStart > bytes.size())
        throw EInvalidIcon("Icon directory is truncated");
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t entry = DirectorySize + i * EntrySize;
        const std::uint64_t size = ReadLE(bytes, entry + 8, 4);
        const std::uint64_t offset = ReadLE(bytes, entry + 12, 4);
        // One entry whose image lies inside the data is enough. Entries pointing into the
        // directory or past the end are skipped, and offset + size cannot overflow because both
        // are 32-bit values added in 64 bits.
        if (size > 0 && offset >= imagesStart && offset + size <= bytes.size())
            return TIcon(std::move(bytes));
    }
    throw EInvalidIcon("No icon image lies inside the data");
}

} // namespace cv
