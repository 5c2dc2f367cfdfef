/*
 * Builds registry values as a type plus raw bytes and reads them back. Strings are stored without
 * a terminator, DWORDs as four little-endian bytes, and multi-strings as each text followed by one
 * zero byte. SplitKeyPath breaks a key path at backslashes.
 */
#include "platform/IRegistry.h"

namespace cv {

TRegValue TRegValue::String(const std::string& text, TRegType type) {
    return TRegValue{type, std::vector<std::uint8_t>(text.begin(), text.end())};
}

TRegValue TRegValue::Dword(std::uint32_t value) {
    // Least significant byte first: 0x12345678 becomes 78 56 34 12.
    return TRegValue{TRegType::Dword,
                     {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                      static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)}};
}

TRegValue TRegValue::Binary(std::vector<std::uint8_t> bytes) {
    return TRegValue{TRegType::Binary, std::move(bytes)};
}

TRegValue TRegValue::MultiString(const std::vector<std::string>& texts) {
    TRegValue value{TRegType::MultiSz, {}};
    for (const std::string& text : texts) {
        value.Data.insert(value.Data.end(), text.begin(), text.end());
        // No extra closing zero is appended, so {"a","b"} gives a 0 b 0, which AsMultiString reads
        // back as the same two texts.
        value.Data.push_back(0);
    }
    return value;
}

std::string TRegValue::AsString() const {
    std::string text(Data.begin(), Data.end());
    // Values written by other programs may carry the terminator inside the data.
    if (const auto nul = text.find('\0'); nul != std::string::npos)
        text.resize(nul);
    return text;
}

std::uint32_t TRegValue::AsDword() const {
    if (Data.size() != 4)
        throw std::invalid_argument("not a 4-byte value");
    return static_cast<std::uint32_t>(Data[0]) | static_cast<std::uint32_t>(Data[1]) << 8 |
           static_cast<std::uint32_t>(Data[2]) << 16 | static_cast<std::uint32_t>(Data[3]) << 24;
}

std::vector<std::string> TRegValue::AsMultiString() const {
    std::vector<std::string> texts;
    std::string current;
    for (std::uint8_t byte : Data) {
        if (byte == 0) {
            // An empty entry is taken as the end of the list, so nothing after it is returned.
            if (current.empty())
                break; // the list's closing empty string
            texts.push_back(std::move(current));
            current.clear();
        } else {
            current.push_back(static_cast<char>(byte));
        }
    }
    // Keeps a last text that had no terminating zero.
    if (!current.empty())
        texts.push_back(std::move(current));
    return texts;
}

} // namespace cv

namespace cv {

std::vector<std::string> SplitKeyPath(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('\\', start), path.size());
        if (end > start)
            parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

} // namespace cv
