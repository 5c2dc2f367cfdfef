// The product icon of the update description document: Base64 text of a Windows icon file. The
// record keeps the checked bytes; the user interface draws them. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace cv {

class EInvalidIcon : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The bytes of a Windows icon file (.ico) whose directory and at least one image lie inside them.
class TIcon {
public:
    // Throws EInvalidIcon with the reason when the bytes are no icon file.
    static TIcon Load(std::vector<std::uint8_t> bytes);

    const std::vector<std::uint8_t>& Data() const { return FData; }

private:
    explicit TIcon(std::vector<std::uint8_t> bytes) : FData(std::move(bytes)) {}
    std::vector<std::uint8_t> FData;
};

// Base64 with the standard alphabet as the document carries it: CR and LF are skipped, and decoding
// ends at the first other character outside the alphabet ("=", a blank, a tab, ...). A last group
// of fewer than four characters gives the whole bytes it holds.
std::vector<std::uint8_t> DecodeIconText(const std::string& text);

} // namespace cv
